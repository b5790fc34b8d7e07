#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

// Calls move(linear start, buffer offset, bytes) for each piece of a block that lies
// unbroken in the address space: one piece, or two when the block wraps at 1 MB.
template <typename Move>
void ForEachPiece(uint32_t linear, size_t count, Move move) {
  for (size_t done = 0; done < count;) {
    uint32_t start = static_cast<uint32_t>(linear + done) & (kAddressSpace - 1);
    size_t piece = std::min<size_t>(count - done, kAddressSpace - start);
    move(start, done, piece);
    done += piece;
  }
}

}  // namespace

void Memory::Read(uint32_t linear, void* to, size_t count) const {
  auto* out = static_cast<uint8_t*>(to);
  ForEachPiece(linear, count, [&](uint32_t start, size_t at, size_t piece) {
    std::memcpy(out + at, bytes_.get() + start, piece);
  });
}

void Memory::Write(uint32_t linear, const void* from, size_t count) {
  // Every piece is checked before any byte moves: a block that wraps at 1 MB reaches the
  // guarded bytes from 0.
  ForEachPiece(linear, count, [&](uint32_t start, size_t, size_t piece) {
    if (start < guarded_end_) check_(start, std::min<size_t>(piece, guarded_end_ - start));
  });
  const auto* in = static_cast<const uint8_t*>(from);
  ForEachPiece(linear, count, [&](uint32_t start, size_t at, size_t piece) {
    CountWrite(start, piece);
    std::memcpy(bytes_.get() + start, in + at, piece);
  });
}

}  // namespace pc
