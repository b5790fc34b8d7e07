// Reads a failing disk as well as it can be read. Pass 1 reads each track whole, a request
// a track (a run that fails goes on after the sector that failed). Each later pass goes back
// to the sectors not read yet, one at a time, moving the head to a far cylinder and back
// before each try. A sector that failed once is taken only after a second good read agrees
// with the first (or when the passes run out), so that one whose reads differ is known as
// weak; the value read most often is kept. The state is saved whole at checkpoints and at
// the end; a rescue onto the image of an earlier one reads only what that left unread.
#pragma once
#include <chrono>
#include <ctime>
#include <functional>
#include <string>

#include "app/disk_tools/rescue_image.h"
#include "pc/disk/disk_medium.h"

namespace app::disk_tools {

// Pass 1 and three more: enough for a sector that fails its first read to be read good,
// confirmed by a second good read, and, when those two differ, settled by a third.
inline constexpr int kDefaultRescuePasses = 4;

struct RescueOptions {
  int passes = kDefaultRescuePasses;
  int checkpoint_tracks = 10;  // a checkpoint after this many tracks of work, and after each pass
  // ... once this long has passed since the last: an image file reads ten tracks in far less
  // time than a save of the image takes, a drive in far more.
  std::chrono::milliseconds checkpoint_wait{0};
  RescueImagePaths image;
  std::time_t started = 0;              // the time written in a fresh image's header
  std::function<std::time_t()> clock;   // for the mapfile's current time; std::time when empty
  std::function<bool()> stop;           // asked before each track: true stops after a checkpoint
  std::function<void(const RescueState&)> progress;  // told before each track of work
};

struct RescueRun {
  enum class End { kDone, kStopped, kRefused, kFailed };
  End end = End::kFailed;
  std::string message;  // kRefused and kFailed: why
  RescueState state;
  int track_reads = 0, sector_reads = 0;  // requests made of the disk by this run
  int seeks = 0;            // reads of a far sector to move the head away between tries
  int identity_reads = 0;   // reads that told the disk is the one an earlier run began
  int checkpoints = 0;
};

RescueRun RunRescue(pc::DiskMedium& disk, const DiskShape& geometry, const RescueOptions& options);

}  // namespace app::disk_tools
