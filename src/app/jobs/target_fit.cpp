#include "app/jobs/target_fit.h"

#include "app/disk_tools/disk_reader.h"
#include "app/jobs/job_refused.h"
#include "pc/disk/disk_opener.h"
#include "pc/host/printable.h"
#include "shell/copier_contract.h"

namespace app::jobs {

namespace {

constexpr int kMostCylindersOf40 = 42;  // a 40-cylinder disk read a little past its end

std::string KindOfShape(const disk_tools::DiskShape& shape) {
  for (const copier_contract::DiskTypeFacts& type : copier_contract::kDiskTypes) {
    const bool forty = type.last_cylinder < kMostCylindersOf40;
    if (shape.heads == 2 && shape.sectors == type.sectors && forty == (shape.cylinders <= kMostCylindersOf40))
      return std::string(type.name);
  }
  return std::to_string(shape.cylinders) + " cylinders, " + std::to_string(shape.heads) + " sides, " +
         std::to_string(shape.sectors) + " sectors a track";
}

}  // namespace

std::string KindOnDisk(const pc::DiskSpec& disk) {
  pc::DiskSpec read_only = disk;
  read_only.write_protected = true;
  read_only.faults.clear();  // the shape is the disk's own
  std::string ignored;
  std::optional<pc::OpenedDisk> opened = pc::OpenDisk(read_only, std::nullopt, &ignored);
  if (!opened) return "";
  disk_tools::DiskReader reader(std::move(opened->medium), opened->form, opened->five_inch);
  return reader.FindShape(&ignored) ? KindOfShape(reader.shape()) : "";
}

void RefuseTargetOfAnotherKind(const std::string& source_kind, const pc::DiskSpec& target) {
  const std::string target_kind = KindOnDisk(target);
  if (source_kind.empty() || target_kind.empty() || target_kind == source_kind) return;
  throw JobRefused{pc::Quoted(target.path) + " holds a " + target_kind + " disk and the source is a " + source_kind +
                   " one: the target cannot hold the source's format as it is (a DST that does not exist is made" +
                   " in the source's kind)"};
}

}  // namespace app::jobs
