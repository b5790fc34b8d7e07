/*
 * Feeds bytes into one running Nettle hash, so several Add calls in order give the same digest as
 * one call with the joined bytes.
 */
#include "pc/host/sha256.h"

namespace pc {

Sha256::Sha256() { sha256_init(&context_); }

void Sha256::Add(std::span<const uint8_t> bytes) { sha256_update(&context_, bytes.size(), bytes.data()); }

std::string Sha256::HexDigest() {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context_, sizeof digest, digest);
  std::string hex;
  constexpr char kDigits[] = "0123456789abcdef";
  for (uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

}  // namespace pc
