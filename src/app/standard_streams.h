// Standard output and error as a command-line tool keeps them: a write that failed (a full
// disk, a closed pipe, a closed descriptor) is told once at the end and fails the run.
#pragma once
#include <string>

namespace app {

// Before anything is opened: a closed 0, 1 or 2 is given /dev/null, opened so that a write
// to it fails, so that no file the run opens takes its number and gets its text.
void HoldStandardDescriptors();

// At the end: flushes and closes standard output and error; on a failed write, one message
// and a failing status in place of 0.
int EndStandardStreams(int status, const std::string& program_name);

}  // namespace app
