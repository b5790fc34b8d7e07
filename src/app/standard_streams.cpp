#include "app/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/exit_status.h"

namespace app {

void HoldStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Read-only for output, write-only for input: it is there, yet nothing goes through it.
    open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);  // the lowest free number: fd
  }
}

namespace {

// No error seen on the stream before, at its last flush or at its close; else false, with
// *why the errno when one is known.
bool ClosedWell(FILE* stream, int* why) {
  errno = 0;
  bool well = fflush(stream) == 0 && ferror(stream) == 0;
  if (errno != 0) *why = errno;
  errno = 0;
  if (fclose(stream) != 0 && well) {
    well = false;
    if (errno != 0) *why = errno;
  }
  return well;
}

}  // namespace

int EndStandardStreams(int status, const std::string& program_name) {
  errno = 0;
  std::cout.flush();
  int why = errno;
  if (!ClosedWell(stdout, &why) || std::cout.fail()) {
    std::cerr << program_name << ": write error on standard output" << (why ? std::string(": ") + std::strerror(why) : "")
              << "\n";
    if (status == kExitOk) status = kExitBadArguments;
  }
  std::cerr.flush();
  why = 0;
  if (!ClosedWell(stderr, &why) && status == kExitOk) status = kExitBadArguments;
  return status;
}

}  // namespace app
