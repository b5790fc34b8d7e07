// The run's private folders on the host (drive D:, a job's C:), made under the host's temp
// folder so that nothing of the user's is touched.
#pragma once
#include <optional>
#include <string>

namespace pc {

// A new folder `prefix` plus the process's id and six random characters in TMPDIR (else
// /tmp); nothing and the reason in *why when there is no temp folder or it takes no new
// folder. Folders of the prefix whose process has ended (killed before it could remove
// them) go first.
std::optional<std::string> MakeTempFolder(const std::string& prefix, std::string* why);

}  // namespace pc
