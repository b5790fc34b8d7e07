#include "app/jobs/target_fit.h"

#include <sys/stat.h>

#include "app/disk_tools/disk_reader.h"
#include "app/jobs/job_refused.h"
#include "pc/disk/disk_layouts.h"
#include "pc/disk/disk_opener.h"
#include "pc/host/printable.h"
#include "shell/copier_contract.h"

namespace app::jobs {

namespace {

constexpr int kMostCylindersOf40 = 42;  // a 40-cylinder disk read a little past its end
constexpr int kMostSectorsOfAType = 18;  // 1.4M's; the double-density types have half

std::string KindOfShape(const disk_tools::DiskShape& shape) {
  for (const copier_contract::DiskTypeFacts& type : copier_contract::kDiskTypes) {
    const bool forty = type.last_cylinder < kMostCylindersOf40;
    if (shape.heads == 2 && shape.sectors == type.sectors && forty == (shape.cylinders <= kMostCylindersOf40))
      return std::string(type.name);
  }
  return std::to_string(shape.cylinders) + " cylinders, " + std::to_string(shape.heads) + " sides, " +
         std::to_string(shape.sectors) + " sectors a track";
}

// The disk's own shape (its faults left out), or nothing when it cannot be read.
std::optional<disk_tools::DiskShape> ShapeOnDisk(const pc::DiskSpec& disk) {
  pc::DiskSpec read_only = disk;
  read_only.write_protected = true;
  read_only.faults.clear();
  std::string ignored;
  std::optional<pc::OpenedDisk> opened = pc::OpenDisk(read_only, std::nullopt, &ignored);
  if (!opened) return std::nullopt;
  disk_tools::DiskReader reader(std::move(opened->medium), opened->form, opened->five_inch);
  if (!reader.FindShape(&ignored)) return std::nullopt;
  return reader.shape();
}

}  // namespace

std::string KindOnDisk(const pc::DiskSpec& disk) {
  std::optional<disk_tools::DiskShape> shape = ShapeOnDisk(disk);
  return shape ? KindOfShape(*shape) : "";
}

std::string WhatTheCopierLeavesOut(const pc::DiskSpec& source) {
  struct stat info {};
  if (stat(source.path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return "";
  std::optional<disk_tools::DiskShape> shape = ShapeOnDisk(source);
  if (!shape || shape->rate == pc::DataRate::k1000kbps) return "";  // the copier reads no such disk at all
  const pc::DiskLayout* layout = pc::LayoutOfShape(shape->cylinders, shape->heads, shape->sectors, shape->rate);
  const int copied = shape->rate == pc::DataRate::k500kbps ? kMostSectorsOfAType : kMostSectorsOfAType / 2;
  if (!layout || layout->copier_type || shape->sectors <= copied) return "";
  return "the source is a " + std::string(layout->name) + " disk, " + std::to_string(shape->sectors) +
         " sectors a track: the copier copies " + std::to_string(copied) + " of them";
}

void RefuseTargetOfAnotherKind(const std::string& source_kind, const pc::DiskSpec& target) {
  const std::string target_kind = KindOnDisk(target);
  if (source_kind.empty() || target_kind.empty() || target_kind == source_kind) return;
  throw JobRefused{pc::Quoted(target.path) + " holds a " + target_kind + " disk and the source is a " + source_kind +
                   " one: the target cannot hold the source's format as it is (a DST that does not exist is made" +
                   " in the source's kind)"};
}

}  // namespace app::jobs
