#include "app/jobs/job_plan.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/jobs/dos_name.h"
#include "app/jobs/job_files.h"
#include "app/jobs/job_refused.h"
#include "app/jobs/target_fit.h"
#include "app/jobs/td_file.h"
#include "pc/disk/disk_opener.h"
#include "pc/disk/image_forms.h"
#include "pc/host/host_read.h"
#include "pc/host/file_identity.h"
#include "shell/copier_contract.h"

namespace app::jobs {

namespace {

namespace fs = std::filesystem;

bool IsDevice(const std::string& path) { return path.rfind("/dev/", 0) == 0; }

bool Exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// The whole file, bounded as an image file is; one that cannot be read refuses the job.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::string why;
  std::optional<std::vector<uint8_t>> bytes = pc::ReadHostFile(path, {.most_bytes = pc::kMostImageFileBytes}, &why);
  if (!bytes) throw JobRefused{why};
  return std::move(*bytes);
}

std::string DosName(const std::string& path) {
  std::string error;
  auto name = DosNameOf(path, kImageDrive, &error);
  if (!name) throw JobRefused{error};
  return *name;
}

// A job only ever reads its source.
pc::DiskSpec SourceDisk(const JobRequest& job) {
  std::error_code ignored;
  // As the drive would tell it; a job's source is read, so no new disk is offered.
  if (!fs::exists(job.source, ignored)) throw JobRefused{pc::MissingDiskMessage(job.source, false)};
  pc::DiskSpec disk;
  disk.path = job.source;
  disk.write_protected = true;
  disk.kind = job.source_kind;
  disk.faults = job.source_faults;
  return disk;
}

// A target that does not exist is a new blank disk, of the other drive's kind, in the form
// asked for or that its extension names.
pc::DiskSpec TargetDisk(const JobRequest& job, const std::string& path, const std::string& source, Plan& plan) {
  if (pc::SameFileOrDevice(path, source)) throw JobRefused{Quoted(path) + " is the source itself"};
  pc::DiskSpec disk;
  disk.path = path;
  disk.write_protected = job.target_read_only;
  disk.kind = job.target_kind;
  disk.faults = job.target_faults;
  disk.new_disk = !IsDevice(path) && !Exists(path);
  if (!disk.new_disk) {
    if (!job.format.empty()) throw JobRefused{"--format: " + Quoted(path) + " exists, and keeps the form it has"};
    return disk;
  }
  std::string why;
  const pc::ImageForm* form = pc::FormForNewDisk(path, job.format, &why);
  if (!form) throw JobRefused{Quoted(path) + ": " + why + " (--format FORM)"};
  disk.format = form->name;
  plan.new_disk_form = form->described;
  return disk;
}

// Tracks of a whole disk of this type or, for Auto, of the type the copier's probe finds on
// the image: sector 18 or 15 at high density on track 0, or a cylinder 41, are a disk of 80
// cylinders; any other is a 360K disk of 40, whatever the file holds beyond. The image is
// asked, not read: a raw file's tracks stay on the file.
std::optional<int> WholeDiskTracks(const std::string& type, const pc::DiskSpec& source) {
  if (type == "360K") return 80;
  if (type != "Auto") return 160;
  std::error_code ignored;
  if (IsDevice(source.path) || !fs::is_regular_file(source.path, ignored)) return std::nullopt;
  pc::DiskSpec sound = source;
  sound.faults.clear();
  std::string why;
  std::optional<pc::OpenedDisk> opened = pc::OpenDisk(sound, std::nullopt, &why);
  if (!opened) throw JobRefused{why};
  pc::DiskMedium& disk = *opened->medium;
  const auto high_density = [&disk](uint8_t number) {
    std::array<uint8_t, pc::kBiosSectorBytes> data{};
    const uint8_t status = disk.ReadSector(0, 0, number, pc::DataRate::k500kbps, data);
    return status == pc::disk_status::kOk || status == pc::disk_status::kCrcError;
  };
  return high_density(18) || high_density(15) || disk.SectorsOnTrack(41, 0).value_or(0) > 0 ? 160 : 80;
}

void PlanCopy(const JobRequest& job, Plan& plan) {
  CopierSettings& s = plan.settings;
  s.source_drive = 'A';
  s.target_drive = 'B';
  plan.drive_a = SourceDisk(job);
  plan.left_out = WhatTheCopierLeavesOut(*plan.drive_a);
  plan.drive_b = TargetDisk(job, job.target, job.source, plan);
  if (!plan.drive_b->new_disk) RefuseTargetOfAnotherKind(KindOnDisk(*plan.drive_a), *plan.drive_b);
  if (!job.range) {
    plan.total_tracks = WholeDiskTracks(job.type, *plan.drive_a);
    return;
  }
  s.start_track = job.range->first;
  s.end_track = job.range->last;
  plan.total_tracks = (s.end_track - s.start_track + 1) * (job.sides == "Double" ? 2 : 1);
}

void PlanSave(const JobRequest& job, Plan& plan) {
  plan.drive_a = SourceDisk(job);
  plan.left_out = WhatTheCopierLeavesOut(*plan.drive_a);
  std::string dos_name = DosName(job.target);
  if (Exists(job.target)) throw JobRefused{Quoted(job.target) + " exists; save never replaces a file"};
  plan.settings.source_drive = 'A';
  plan.settings.target_drive = 'F';
  plan.settings.target_file = dos_name;
  plan.image_folder = FolderOf(job.target);
  plan.total_tracks = WholeDiskTracks(job.type, *plan.drive_a);
}

void PlanRestore(const JobRequest& job, Plan& plan) {
  std::string dos_name = DosName(job.source);
  std::error_code ignored;
  if (!fs::exists(job.source, ignored)) throw JobRefused{pc::MissingDiskMessage(job.source, false)};
  if (!fs::is_regular_file(job.source, ignored)) throw JobRefused{Quoted(job.source) + ": not an image file made by save"};
  const std::vector<uint8_t> bytes = ReadBytes(job.source);
  const std::optional<TdFile> image = ReadTdFile(bytes);
  if (!image) throw JobRefused{Quoted(job.source) + ": not an image file made by save"};
  const uint8_t type = image->type_code;
  plan.settings.source_drive = 'F';
  plan.settings.target_drive = 'A';
  plan.settings.source_file = dos_name;
  plan.drive_a = TargetDisk(job, job.target, job.source, plan);
  if (!plan.drive_a->new_disk && type >= 1 && type <= copier_contract::kDiskTypes.size())
    RefuseTargetOfAnotherKind(std::string(copier_contract::kDiskTypes[type - 1].name), *plan.drive_a);
  // Alone in its drive, a new target takes the image's kind: 1.2M and 360K are 5.25-inch.
  if (plan.drive_a->new_disk && job.target_kind == pc::DiskSpec::Kind::kFromDisk && (type == 1 || type == 3))
    plan.drive_a->kind = pc::DiskSpec::Kind::kInch525;
  plan.image_folder = FolderOf(job.source);
  plan.total_tracks = type == 3 ? 80 : 160;
  for (int cylinder = 0; cylinder < image->cylinders; ++cylinder)
    for (int side = 0; side < 2; ++side)
      if (image->map[side][cylinder] == '#') plan.bad_in_image.emplace_back(cylinder, side);
}

}  // namespace

Plan PlanJob(const JobRequest& job) {
  Plan plan;
  CopierSettings& s = plan.settings;
  s.source_type = job.type;
  s.target_type = job.type == "Auto" ? s.target_type : job.type;
  s.verify = job.verify ? "Enable " : "Disable";
  s.sides = job.sides;
  s.end_track = job.type == "360K" ? 39 : 79;
  switch (job.kind) {
    case JobKind::kCopy: PlanCopy(job, plan); break;
    case JobKind::kSave: PlanSave(job, plan); break;
    case JobKind::kRestore: PlanRestore(job, plan); break;
  }
  return plan;
}

}  // namespace app::jobs
