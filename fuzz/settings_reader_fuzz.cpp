// Any bytes as TRDUP.CFG, read by the real reader on a PC: it must neither fail nor hand the
// copy engine a range outside the track map or one that runs backwards; nor may the
// command's look at the image files it names.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "app/jobs/config_file.h"
#include "copy/progress_display.h"
#include "machine/dos_bios.h"
#include "pc/emulated_pc.h"
#include "settings/settings.h"

namespace {

bool loaded = false;

int ReadSettings(const std::vector<std::string>&) {
  ResetDosBiosState();
  ResetSettingsState();
  loaded = LoadSettings();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = FuzzFolder("trackdup-fuzz-cfg-");
  {
    std::ofstream file(folder + "/TRDUP.CFG", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  app::jobs::ImageFilesOfConfig(folder + "/TRDUP.CFG");  // the command's look at the same file
  pc::PcOptions options;
  options.mounts = {pc::Mount{.letter = 'C', .host_folder = folder, .size_kb = {}, .read_only = false}};
  options.ems_pages = std::nullopt;
  options.virtual_clock = pc::TimeOfDay{12, 0, 0, 0};
  options.script = std::vector<pc::ScriptStep>{};
  std::string error;
  auto emulated_pc = pc::EmulatedPc::Create(options, &error);
  if (!emulated_pc) {
    fprintf(stderr, "the PC does not start: %s\n", error.c_str());
    abort();
  }
  loaded = false;
  emulated_pc->Run(ReadSettings, {});
  if (!loaded) {
    fprintf(stderr, "an existing file was not read\n");
    abort();
  }
  const int16_t start = CopySettings.StartTrack, end = CopySettings.EndTrack;
  if (start < 0 || start > end || end > kMapCylinders - 1) {
    fprintf(stderr, "range %d-%d reaches the copy engine\n", start, end);
    abort();
  }
  return 0;
}
