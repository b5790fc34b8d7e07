// The one way a host file given as input is read (a settings file, a script, an image file,
// a list of faults): it never blocks (a FIFO, a terminal or a socket is refused before a byte
// is read), takes a regular file, or a block device where a disk is meant, and reads at most
// a bound, so that a link to /dev/zero or /proc/self/mem ends with a message, not a hang, an
// abort or gigabytes of memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// More than any diskette image holds in any form (a 2.88M disk is 2,949,120 bytes of data).
constexpr size_t kMostImageFileBytes = 8u << 20;
// More than a settings file or a script is ever written by hand.
constexpr size_t kMostTextFileBytes = 1u << 20;

struct HostReadRules {
  size_t most_bytes = kMostTextFileBytes;
  bool block_devices = false;  // a disk is meant: a block device is as good as a file
};

// The whole file, or nothing and why (the path quoted first, as every message names a file).
std::optional<std::vector<uint8_t>> ReadHostFile(const std::string& path, const HostReadRules& rules,
                                                 std::string* error);

// Why the path names no file that can be read without blocking (missing, "a FIFO (a pipe)",
// "a folder", ...), or nothing for a regular file (and a block device, when `block_devices`).
std::optional<std::string> NotReadableAsFile(const std::string& path, bool block_devices);

}  // namespace pc
