// The files a run writes at its end (--report, --dump-screen, --dump-colours) are files of
// their own: never a disk of the run, the program's settings or the file of another one,
// which the end of the run would destroy.
#pragma once
#include <string>
#include <vector>

#include "app/options/run_options.h"

namespace app {

// A file the run reads or keeps, and what it is to the run ("a disk of --drive-a").
struct FileOfRun {
  std::string path;
  std::string role;
  bool any_case = false;  // DOS finds it under any case of its name
};

// The disks of a run at the menu: those of the drives' lines and of the script's `disk`.
std::vector<FileOfRun> DisksOfRun(const LaunchRequest& request);

// False with the message when an output option names one of `inputs` or the file of
// another output option.
bool OutputsStandApart(const LaunchRequest& request, const std::vector<FileOfRun>& inputs, std::string& error);

}  // namespace app
