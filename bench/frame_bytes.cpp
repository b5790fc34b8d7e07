// What the terminal front end sends for a frame: the bytes and the write calls of a frame
// that draws one track map mark (a read mark on the next track), of one that changes a timer
// field, and of the first whole screen, on a pseudo-terminal with the given TERM.
//   frame_bytes [TERM...]   (default: xterm-256color xterm)
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pc/front_end/front_end.h"

namespace {

constexpr int kFrames = 400;

// Write calls this process has made so far.
long WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return 0;
}

struct Counts {
  long bytes = 0, writes = 0;
};

std::array<uint8_t, 4000> WorkScreen() {
  std::array<uint8_t, 4000> video;
  for (size_t cell = 0; cell < 2000; ++cell) {
    video[cell * 2] = ' ';
    video[cell * 2 + 1] = cell < 160 ? 0x1F : cell < 240 ? 0x30 : cell < 1840 ? 0x70 : cell < 1920 ? 0x30 : 0x1F;
  }
  return video;
}

// In the child: the first screen, then kFrames frames of each kind. Before each stage it
// reports the write calls made so far on the pipe and waits for the parent to drain.
void DrawFrames(int report) {
  std::unique_ptr<pc::FrontEnd> front_end = pc::MakeTerminalFrontEnd();
  if (!front_end) _exit(2);
  std::array<uint8_t, 4000> video = WorkScreen();
  auto mark = [&report](long writes_before) {
    const long writes = WriteCalls() - writes_before;
    if (write(report, &writes, sizeof writes) != sizeof writes) _exit(3);
    usleep(300000);  // lets the parent take every byte of this stage
  };
  long before = WriteCalls();
  front_end->Present({video.data(), 1, 1, false, ""});
  mark(before);
  // A map mark: "R" in light blue on the next track's cell (its column holds two
  // cylinders, two sides each), as a read phase draws them.
  before = WriteCalls();
  for (int frame = 0; frame < kFrames; ++frame) {
    const int track = frame % 164, cylinder = track / 2, side = track % 2;
    const size_t cell = ((8 + 2 * (cylinder % 2) + side) * 80 + 14 + cylinder / 2) * 2;
    video[cell] = frame / 164 % 2 ? ' ' : 'R';
    video[cell + 1] = 0x79;
    front_end->Present({video.data(), 1, 1, false, ""});
  }
  mark(before);
  // A timer field: "MM:SS " in red on grey, the seconds counting.
  before = WriteCalls();
  for (int frame = 0; frame < kFrames; ++frame) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d ", frame / 60 % 60, frame % 60);
    for (int i = 0; i < 6; ++i) {
      video[(18 * 80 + 58 + i) * 2] = static_cast<uint8_t>(text[i]);
      video[(18 * 80 + 58 + i) * 2 + 1] = 0x74;
    }
    front_end->Present({video.data(), 1, 1, false, ""});
  }
  mark(before);
  front_end->Restore();
  _exit(0);
}

bool Measure(const std::string& term, std::array<Counts, 3>& counts) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return false;
  winsize size = {};
  size.ws_col = 100;
  size.ws_row = 30;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return false;
  if (child == 0) {
    close(pipe_ends[0]);
    setenv("TERM", term.c_str(), 1);
    DrawFrames(pipe_ends[1]);
  }
  close(pipe_ends[1]);
  size_t stage = 0;
  long bytes = 0;
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {pipe_ends[0], POLLIN, 0}};
    if (poll(fds, 2, 5000) <= 0) break;
    if (fds[0].revents & POLLIN) {
      char buffer[65536];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) bytes += got;
    }
    if (fds[1].revents & POLLIN) {
      // The stage's bytes are all in the terminal by the time its report comes.
      pollfd drain = {master, POLLIN, 0};
      char buffer[65536];
      while (poll(&drain, 1, 50) > 0) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes += got;
      }
      long writes = 0;
      if (read(pipe_ends[0], &writes, sizeof writes) != sizeof writes) break;
      counts[stage] = {bytes, writes};
      bytes = 0;
      if (++stage == counts.size()) break;
    }
  }
  close(pipe_ends[0]);
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  return stage == counts.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> terms(argv + 1, argv + argc);
  if (terms.empty()) terms = {"xterm-256color", "xterm"};
  std::printf("terminal frames, bytes (write calls) per frame:\n");
  std::printf("  %-16s %16s %16s %18s\n", "TERM", "one read mark", "timer field", "first screen");
  for (const std::string& term : terms) {
    std::array<Counts, 3> counts;
    if (!Measure(term, counts)) {
      std::fprintf(stderr, "frame_bytes: no measurement on TERM=%s\n", term.c_str());
      return 1;
    }
    std::printf("  %-16s %8.1f (%4.2f) %8.1f (%4.2f) %9ld (%4ld)\n", term.c_str(),
                static_cast<double>(counts[1].bytes) / kFrames, static_cast<double>(counts[1].writes) / kFrames,
                static_cast<double>(counts[2].bytes) / kFrames, static_cast<double>(counts[2].writes) / kFrames,
                counts[0].bytes, counts[0].writes);
  }
  return 0;
}
