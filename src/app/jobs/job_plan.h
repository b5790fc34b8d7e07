// What a job needs beyond its request: the copier's settings, the disks in the drives and
// the folder of the image file, found from the files before anything runs.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/jobs/config_file.h"
#include "app/jobs/job_request.h"
#include "pc/disk/disk_argument.h"

namespace app::jobs {

// Mounted on the image file's folder: C: is the job's own folder and D: the temp folder.
inline constexpr char kImageDrive = 'E';

struct Plan {
  CopierSettings settings;
  std::optional<pc::DiskSpec> drive_a, drive_b;
  std::string image_folder;         // mounted as kImageDrive for save and restore
  std::optional<int> total_tracks;  // for the progress line
  // A restore's tracks (cylinder, side) that the file's track map records as bad when they
  // were read: the disk gets them as they were read, and the job fails.
  std::vector<std::pair<int, int>> bad_in_image;
  std::string new_disk_form;        // in words, the form a new target is made in; empty: none is new
  std::string left_out;             // what the copier leaves out of a drive's disk of a wider layout
};

// Throws JobRefused for files the job cannot take.
Plan PlanJob(const JobRequest& job);

}  // namespace app::jobs
