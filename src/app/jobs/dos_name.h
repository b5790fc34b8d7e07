// How a job names a host file to the copier: by its DOS name on a drive mounted on the
// file's folder, where DOS, blind to case, must find that file and no other.
#pragma once
#include <optional>
#include <string>

#include "pc/services/dos_names.h"

namespace app::jobs {

// "E:\NAME" for the host file at `path` on drive `letter`, or nothing and why in *error: a
// name DOS cannot carry, a folder that does not exist, a neighbour DOS would confuse with it.
std::optional<std::string> DosNameOf(const std::string& path, char letter, std::string* error);

// The absolute folder of a host path.
std::string FolderOf(const std::string& path);

}  // namespace app::jobs
