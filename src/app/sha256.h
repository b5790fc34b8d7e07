// SHA-256, for the digests that let two images of one disk, or a disk before and after a
// run, be compared with sha256sum's or any other tool's.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace app {

class Sha256 {
 public:
  Sha256();
  void Add(std::span<const uint8_t> bytes);
  // The digest as 64 lower-case hexadecimal digits; the hash takes nothing more after it.
  std::string HexDigest();

 private:
  void Compress(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> block_{};
  size_t block_used_ = 0;
  uint64_t total_bytes_ = 0;
};

}  // namespace app
