// SHA-256, for the digests that let two images of one disk, or a disk before and after a
// run, be compared with sha256sum's or any other tool's. Nettle's: a plain loop of our own
// was fifteen times slower.
#pragma once
#include <nettle/sha2.h>

#include <cstdint>
#include <span>
#include <string>

namespace pc {

class Sha256 {
 public:
  Sha256();
  void Add(std::span<const uint8_t> bytes);
  // The digest as 64 lower-case hexadecimal digits; the hash takes nothing more after it.
  std::string HexDigest();

 private:
  sha256_ctx context_;
};

}  // namespace pc
