// The run's private folders on the host (drive D:, a job's C:), made under the host's temp
// folder so that nothing of the user's is touched.
#pragma once
#include <optional>
#include <string>

namespace pc {

// A new folder `prefix` plus the process's id and six random characters in TMPDIR (else
// /tmp), locked for as long as the process lives (or until the folder is removed); nothing
// and the reason in *why when there is no temp folder or it takes no new folder. Folders of
// the prefix and of this user that no process holds locked (their runs were killed before
// they could remove them) go first.
std::optional<std::string> MakeTempFolder(const std::string& prefix, std::string* why);
// The same in `parent`: a private folder beside a user's file, on its file system.
std::optional<std::string> MakeFolderIn(const std::string& parent, const std::string& prefix, std::string* why);

}  // namespace pc
