// A job's `-` operands. A source `-` is standard input, read whole into a private file
// before the job starts (a disk image is small and bounded, and the PC needs a file it can
// seek in); a target `-` is standard output: the job makes a new image in a private file,
// and its bytes go to standard output when the copy ran to its end. A file named - is
// given as ./-.
#pragma once
#include <memory>
#include <string>

#include "app/jobs/job_files.h"
#include "app/jobs/job_request.h"

namespace app::jobs {

class StreamedOperands {
 public:
  // Puts private files in the place of each `-` of the job; false and why when a stream
  // cannot serve (a terminal, a source larger than a disk image, a report on stdout too).
  bool Take(JobRequest& job, std::string& why);
  // After the job ended with `status`: the target's bytes on standard output when the copy
  // ran to its end (0 or 1). The status to end with.
  int Deliver(int status, const std::string& program_name);

 private:
  std::unique_ptr<PrivateFolder> folder_;
  std::string target_;  // the private file standing for standard output
};

}  // namespace app::jobs
