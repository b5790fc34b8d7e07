// Runs one job: the copier on a PC set up for it (a private C: with the job's TRDUP.CFG,
// the disks in the drives, the folder of the image file as E:, the keys of the job's
// script), then judges the run by the PC's INT 13h requests.
#pragma once
#include <string>

#include "app/jobs/job_request.h"
#include "app/program_to_run.h"
#include "pc/emulated_pc.h"

namespace app::jobs {

// The job's exit status: 0 every track came across, 1 a track failed or the copier stopped
// with a message, 2 bad files, 4 a disk unsaved, 128+N ended by signal N.
int RunJob(const JobRequest& job, const pc::EmulatedPc::Program& program, const std::string& program_name);

// The command table's runner of copy, save and restore: reads the job's command line
// (args[0] its word), checks it, and runs it.
int LaunchJob(JobKind kind, const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table);

}  // namespace app::jobs
