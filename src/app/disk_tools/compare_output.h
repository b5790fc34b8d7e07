// A comparison of two disks as `compare` shows it: lines of text for a person, or JSON.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/disk_tools/disk_comparison.h"
#include "app/disk_tools/fat_volume.h"
#include "app/json_writer.h"

namespace app::disk_tools {

// What was compared: the two disks as named on the command line, and how they went.
struct CompareResult {
  std::string name_a, name_b;
  const ComparedDisk* a = nullptr;
  const ComparedDisk* b = nullptr;
  DiskComparison comparison;
  // The files and areas of A's file system the differences fall in; nothing when A holds
  // none or the disks do not differ.
  std::optional<std::vector<Damage>> files;
};

// How many sectors of a kind a line lists before it says how many more there are.
inline constexpr size_t kListedSectors = 10;

std::string CompareText(const CompareResult& result);
void WriteCompareJson(JsonWriter& json, const CompareResult& result);

}  // namespace app::disk_tools
