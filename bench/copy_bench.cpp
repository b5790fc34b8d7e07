// A whole disk-to-disk copy in process: a 1.44 MB raw image in drive A: onto a new blank
// ImageDisk disk in drive B:, instant drives, typed by a script, on a fresh PC each time.
// The counters give the BIOS requests per track and the DOS reads and writes of a copy.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/emulated_pc.h"
#include "shell/trackdup_main.h"

namespace {

constexpr int kTracks = 160;
constexpr size_t kDiskBytes = 1474560;

const char* const kScript =
    "expect \"Start copy\"\nkey enter\n"
    "expect \"Insert the source disk and press a key\"\nkey enter\n"
    "expect \"Insert the target disk and press a key\"\nkey enter\n"
    "expect \"Start copy\"\nkey esc\n"
    "expect \"Press <Esc> to DOS , <Enter> to menu.\"\nkey esc\n";

struct Folder {
  std::string path;
  explicit Folder(const char* tag) {
    path = (std::filesystem::temp_directory_path() / (std::string("trackdup-bench-") + tag + "-XXXXXX")).string();
    if (mkdtemp(path.data()) == nullptr) path.clear();
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string SourceDisk() {
  std::string bytes(kDiskBytes, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 512) & 0xFF);
  return bytes;
}

// Arguments: EMS pages (0: no manager) and free conventional memory, which pick the tiers.
void DiskToDiskCopy(benchmark::State& state) {
  Folder c("c"), d("d");
  WriteFile(c / "TRDUP.CFG", "A\r\nB\r\n1.4M\r\n1.4M\r\nDisable\r\nDouble\r\nD:\\TRACKDUP.TMP\r\nC:\\1.DAT\r\nC:\\1.DAT\r\n00\r\n79\r\n");
  WriteFile(c / "source.img", SourceDisk());
  std::string error;
  uint64_t reads = 0, writes = 0, file_calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(c / "target.imd");
    pc::PcOptions options;
    options.mounts = {*pc::ParseMount("C=" + c.path, &error), *pc::ParseMount("D=" + d.path, &error)};
    options.drive_a = {*pc::ParseDiskSpec(c / "source.img", &error)};
    options.drive_b = {*pc::ParseDiskSpec((c / "target.imd") + ",new", &error)};
    if (state.range(0) > 0)
      options.ems_pages = static_cast<uint16_t>(state.range(0));
    else
      options.ems_pages.reset();
    options.free_memory = static_cast<uint32_t>(state.range(1));
    options.virtual_clock = pc::TimeOfDay{12, 0, 0, 0};
    options.script = *pc::ParseScript(kScript, &error);
    state.ResumeTiming();

    std::unique_ptr<pc::EmulatedPc> emulated_pc = pc::EmulatedPc::Create(std::move(options), &error);
    if (!emulated_pc) {
      state.SkipWithError(error.c_str());
      return;
    }
    pc::RunResult result = emulated_pc->Run(TrackdupMain, {});
    emulated_pc->Shutdown();  // the target image is written here
    if (result.exit_code != 0) {
      state.SkipWithError(result.failure.c_str());
      return;
    }
    reads = emulated_pc->vectors().Count(0x13, 0x02) - 2;  // less the first sector of each drive
    writes = emulated_pc->vectors().Count(0x13, 0x03);
    file_calls = emulated_pc->vectors().Count(0x21, 0x3F) + emulated_pc->vectors().Count(0x21, 0x40);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDiskBytes));
  state.counters["reads_per_track"] = static_cast<double>(reads) / kTracks;
  // A blank target takes a failed write, a format and a second write per track.
  state.counters["writes_per_track"] = static_cast<double>(writes) / kTracks;
  // The temp file's record reads and writes, and the settings file's own few.
  state.counters["dos_reads_writes"] = static_cast<double>(file_calls);
}

BENCHMARK(DiskToDiskCopy)
    ->ArgNames({"ems_pages", "free_memory"})
    ->Args({64, 566000})   // memory slots and EMS
    ->Args({0, 566000})    // memory slots and the temp file
    ->Args({0, 100000})    // the temp file only
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
