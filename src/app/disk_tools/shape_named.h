// A disk's shape given by name, for a disk whose own first tracks cannot tell it: one of
// the copier's types or a known layout's name (pc/disk/disk_layouts.h).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "app/disk_tools/disk_shape.h"

namespace app::disk_tools {

// "360K", "1.4M" (the copier's name of 1.44M), "DMF 1.68M", ...; nothing for another name.
std::optional<DiskShape> ShapeNamed(std::string_view name);
// The names ShapeNamed knows, for a message: "360K, 720K, 1.2M, 1.4M, 160K, ... or 2.88M".
std::string ShapeNames();
// A --type option's value into `into`; false and why for a name ShapeNamed does not know.
bool ParseShapeNamed(const std::string& value, std::optional<DiskShape>& into, std::string& why);

}  // namespace app::disk_tools
