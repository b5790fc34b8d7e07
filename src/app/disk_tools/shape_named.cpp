#include "app/disk_tools/shape_named.h"

#include "pc/disk/disk_layouts.h"

namespace app::disk_tools {

namespace {

// The copier's own name of the one layout whose label it shortens.
constexpr std::string_view kCopierName = "1.4M", kLayoutName = "1.44M";

std::string_view CopierName(const pc::DiskLayout& layout) {
  return layout.name == kLayoutName ? kCopierName : layout.name;
}

}  // namespace

std::optional<DiskShape> ShapeNamed(std::string_view name) {
  for (const pc::DiskLayout& layout : pc::DiskLayouts()) {
    if (name != layout.name && name != CopierName(layout)) continue;
    const pc::RawGeometry& g = layout.geometry;
    // Double density at 300 kbps, the rate it is found at in either drive.
    const pc::DataRate rate = g.rate == pc::DataRate::k250kbps ? pc::DataRate::k300kbps : g.rate;
    return DiskShape{g.cylinders, g.heads, g.sectors, rate};
  }
  return std::nullopt;
}

std::string ShapeNames() {
  const auto layouts = pc::DiskLayouts();
  std::string text;
  for (size_t i = 0; i < layouts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == layouts.size() ? " or " : ", ") + std::string(CopierName(layouts[i]));
  return text;
}

bool ParseShapeNamed(const std::string& value, std::optional<DiskShape>& into, std::string& why) {
  if (!(into = ShapeNamed(value))) why = "expected " + ShapeNames() + "; got \"" + value + "\"";
  return into.has_value();
}

}  // namespace app::disk_tools
