// Any bytes as an image file, read into the track store: the header check and the records
// through memory slots, the EMS window and the temp file must hold whatever the file holds.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_folder.h"
#include "copy/copy_command.h"
#include "copy/image_file.h"
#include "copy/progress_display.h"
#include "copy/track_store.h"
#include "machine/dos_bios.h"
#include "machine/ems_access.h"
#include "pc/emulated_pc.h"
#include "settings/option_table.h"
#include "settings/settings.h"
#include "shell/trackdup_main.h"

namespace {

// Enough heap for two memory-slot cylinders, and a few EMS pages, so every tier gets records.
constexpr uint32_t kFreeMemory = 130000;
constexpr uint16_t kEmsPages = 8;

int ReadImage(const std::vector<std::string>&) {
  ResetDosBiosState();
  ResetSettingsState();
  ResetOptionTableState();
  ResetEmsState();
  ResetTrackStoreState();
  ResetProgressDisplayState();
  ResetCopyState();
  ResetImageFileState();
  LastMemoryCylinder = ComputeLastMemoryCylinder(pc::HeapFreeBytes());
  AllocateTrackStore();
  EmsSetUp();
  ResetEmsWindow();
  CopySettings.SourceDrive = CopySettings.TargetDrive = 'F';
  CopySettings.TargetFile = "C:\\FUZZ.IMG";
  CopySettings.TempPath = "D:\\FUZZ.TMP";
  RunFileTransferPhase(kImageRead);
  return 0;
}

// An input of fewer than 202 bytes is the file itself. A longer one is a header (its first
// 200 bytes), a count (two bytes, low first) of 400-byte blocks, and the pattern of which the
// records are made, repeated: so inputs of a few kilobytes still reach every record of every
// format (a whole image is 923, 1846, 3080 or 3692 blocks).
std::string ImageOfInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 200, kCount = 2, kBlock = 400, kMostBlocks = 4000;
  if (size < kHeader + kCount) return std::string(reinterpret_cast<const char*>(data), size);
  std::string image(reinterpret_cast<const char*>(data), kHeader);
  size_t blocks = std::min<size_t>(data[kHeader] | (data[kHeader + 1] << 8), kMostBlocks);
  const uint8_t* pattern = data + kHeader + kCount;
  size_t pattern_size = size - kHeader - kCount;
  image.resize(kHeader + blocks * kBlock, '\0');
  if (pattern_size == 0) return image;
  for (size_t i = kHeader; i < image.size(); ++i) image[i] = static_cast<char>(pattern[(i - kHeader) % pattern_size]);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = FuzzFolder("trackdup-fuzz-");
  {
    std::string bytes = ImageOfInput(data, size);
    std::ofstream image(folder + "/FUZZ.IMG", std::ios::binary | std::ios::trunc);
    image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  pc::PcOptions options;
  options.mounts = {pc::Mount{.letter = 'C', .host_folder = folder, .size_kb = {}, .read_only = false}};
  options.free_memory = kFreeMemory;
  options.ems_pages = kEmsPages;
  options.virtual_clock = pc::TimeOfDay{12, 0, 0, 0};
  options.script = std::vector<pc::ScriptStep>{};  // a message that waits for a key ends the run
  std::string error;
  auto emulated_pc = pc::EmulatedPc::Create(options, &error);
  if (!emulated_pc) {
    fprintf(stderr, "the PC does not start: %s\n", error.c_str());
    abort();
  }
  emulated_pc->Run(ReadImage, {});
  // Whatever the header says, no record may be larger than the slot it lands in.
  if (TrackStore.RecordSize > kSlotBytes) abort();
  return 0;
}
