// ImageDisk (.imd) files: a text header ended by 1Ah, then one record per formatted track.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/disk/disk_image.h"

namespace pc {

// What every ImageDisk file begins with.
constexpr std::string_view kImdSignature = "IMD ";
// Nothing and a message in *error when the file is damaged.
std::optional<DiskImage> ParseImd(const std::vector<uint8_t>& bytes, std::string* error);
// A disk without a comment gets a fresh "IMD 1.18: date time" header.
std::vector<uint8_t> SerializeImd(const DiskImage& disk);

}  // namespace pc
