#include "pc/host/child_process.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

// Present only in a sanitizer's build: what it runs when it finds a fault.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace pc {

namespace {

// What the child printed, as one line: " (Track-Info block 1 not found)".
std::string WhatWasSaid(int fd) {
  std::string text;
  char block[512];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0 && text.size() < 4096;) text.append(block, n);
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? "" : " (" + text + ")";
}

// In the child: does the work and sends a status byte (1: answer, 0: reason), then the bytes.
[[noreturn]] void BeTheChild(const ChildWork& work, int answer_end) {
  // A crash ends the child quietly: none of the PC's own handlers (the terminal's, the
  // stop signals') may run in it.
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGHUP, SIGTERM, SIGINT, SIGQUIT})
    std::signal(signal_number, SIG_DFL);
  // Nor the parent's hook for a fault a sanitizer finds (a fuzzer's, which would take the
  // child's fault for its own crash): the child ends, the parent hears why.
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
  // What the work prints of its own goes with the reason, never onto the PC's terminal.
  int said = memfd_create("child-said", 0);
  if (said >= 0) dup2(said, STDERR_FILENO);
  std::vector<uint8_t> out;
  std::string why;
  bool ok = work(&out, &why);
  if (!ok && said >= 0) why += WhatWasSaid(said);
  const std::vector<uint8_t>& payload = ok ? out : std::vector<uint8_t>(why.begin(), why.end());
  uint8_t status = ok ? 1 : 0;
  bool sent = write(answer_end, &status, 1) == 1;
  for (size_t done = 0; sent && done < payload.size();) {
    ssize_t n = write(answer_end, payload.data() + done, payload.size() - done);
    sent = n > 0;
    if (sent) done += static_cast<size_t>(n);
  }
  _exit(sent ? 0 : 1);
}

// Everything the child sends until it closes its end; false when patience ran out.
bool Collect(int answer_end, std::chrono::milliseconds patience, std::vector<uint8_t>* got) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    pollfd watch{answer_end, POLLIN, 0};
    int ready = poll(&watch, 1, 100);
    if (ready < 0 && errno != EINTR) return true;
    if (ready > 0) {
      uint8_t block[65536];
      ssize_t n = read(answer_end, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return true;
      got->insert(got->end(), block, block + n);
    } else if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
  }
}

}  // namespace

std::optional<std::vector<uint8_t>> RunInChild(const ChildWork& work, const std::string& who,
                                               std::chrono::milliseconds patience, std::string* error) {
  int ends[2];
  if (pipe(ends) != 0) {
    *error = "cannot start " + who + ": " + std::strerror(errno);
    return std::nullopt;
  }
  pid_t child = fork();
  if (child < 0) {
    *error = "cannot start " + who + ": " + std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return std::nullopt;
  }
  if (child == 0) {
    close(ends[0]);
    BeTheChild(work, ends[1]);
  }
  close(ends[1]);
  std::vector<uint8_t> got;
  const bool in_time = Collect(ends[0], patience, &got);
  if (!in_time) kill(child, SIGKILL);
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!in_time) {
    *error = who + " took too long over it";
    return std::nullopt;
  }
  if (WIFSIGNALED(status)) {
    *error = who + " failed on it (" + strsignal(WTERMSIG(status)) + ")";
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.empty()) {
    *error = who + " ended without an answer";
    return std::nullopt;
  }
  if (got[0] != 1) {
    *error = std::string(got.begin() + 1, got.end());
    return std::nullopt;
  }
  got.erase(got.begin());
  return got;
}

}  // namespace pc
