// A PNG read back into its pixels, for the tests that render a picture the program drew.
// Header-only: zlib is linked into the test binary, not into the support library.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

// Pixel (x, y) starts at byte (y * width + x) * channels: in an RGB picture 10 wide, (2, 1) is at
// 36.
struct Picture {
  uint32_t width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;  // rows of `channels` bytes a pixel, unfiltered
  // Alpha is left out. The caller keeps x and y inside the picture; the buffer holds exactly "#",
  // six digits and the terminator.
  std::string Colour(uint32_t x, uint32_t y) const {
    const uint8_t* pixel = &pixels[(size_t{y} * width + x) * channels];
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", pixel[0], pixel[1], pixel[2]);
    return text;
  }
};

// The cast to uint8_t comes first because a signed char of 80h or more would otherwise spread its
// sign into the higher bytes.
inline uint32_t BigEndian(const std::string& bytes, size_t at) {
  auto byte = [&](size_t i) { return uint32_t{static_cast<uint8_t>(bytes[at + i])}; };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Picks the neighbour nearest to left + up - up_left, ties going to left, then up. For 10, 20 and
// 15 the estimate is 15, so up_left wins.
inline uint8_t Paeth(int left, int up, int up_left) {
  int p = left + up - up_left, pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - up_left);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? left : pb <= pc ? up : up_left);
}

// An 8-bit RGB or RGBA PNG without interlacing, as rsvg-convert writes; nothing otherwise.
inline std::optional<Picture> ReadPng(const std::string& file) {
  if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  Picture picture;
  std::string compressed;
  // A chunk is a length, a type, the data and a CRC, thus 12 bytes around the data; the CRC is
  // stepped over.
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t length = BigEndian(file, at);
    std::string type = file.substr(at + 4, 4);
    if (at + 12 + length > file.size()) return std::nullopt;
    if (type == "IHDR") {
      picture.width = BigEndian(file, at + 8), picture.height = BigEndian(file, at + 12);
      uint8_t depth = file[at + 16], colour_type = file[at + 17], interlace = file[at + 20];
      if (depth != 8 || (colour_type != 2 && colour_type != 6) || interlace != 0) return std::nullopt;
      picture.channels = colour_type == 6 ? 4 : 3;
    }
    // The IDAT chunks are pieces of one zlib stream and must be joined before inflating.
    if (type == "IDAT") compressed += file.substr(at + 8, length);
    at += 12 + length;
  }
  size_t stride = size_t{picture.width} * picture.channels;
  // Each row has a filter byte in front: 10 RGB pixels take 31 bytes.
  std::vector<uint8_t> raw(picture.height * (stride + 1));
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
      raw_size != raw.size())
    return std::nullopt;
  picture.pixels.assign(picture.height * stride, 0);
  for (size_t y = 0; y < picture.height; ++y) {
    uint8_t filter = raw[y * (stride + 1)];
    for (size_t i = 0; i < stride; ++i) {
      // Neighbours are already unfiltered bytes of the same channel, so rows and bytes must be
      // rebuilt in order. Outside the picture they count as 0.
      int left = i >= picture.channels ? picture.pixels[y * stride + i - picture.channels] : 0;
      int up = y > 0 ? picture.pixels[(y - 1) * stride + i] : 0;
      int up_left = y > 0 && i >= picture.channels ? picture.pixels[(y - 1) * stride + i - picture.channels] : 0;
      int predicted = filter == 1 ? left : filter == 2 ? up : filter == 3 ? (left + up) / 2 : filter == 4 ? Paeth(left, up, up_left) : 0;
      // The sum wraps at 256, as the filters require: 250 + 10 gives 4.
      picture.pixels[y * stride + i] = static_cast<uint8_t>(raw[y * (stride + 1) + 1 + i] + predicted);
    }
  }
  return picture;
}

}  // namespace fixtures
