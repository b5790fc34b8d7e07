#include "pc/core/memory.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace pc {
namespace {

struct BlockCase {
  uint16_t segment, offset;
  uint32_t first_linear;  // where the block's first byte lands
};

class MemoryBlockTest : public ::testing::TestWithParam<BlockCase> {};

// A block lands byte for byte where single bytes would, also across the 1 MB wrap, and
// comes back the same; the bytes on either side stay untouched.
TEST_P(MemoryBlockTest, MovesLikeSingleBytes) {
  const BlockCase& block = GetParam();
  Memory memory;
  std::vector<uint8_t> data(600);
  std::iota(data.begin(), data.end(), uint8_t{1});
  uint32_t linear = Memory::Linear(block.segment, block.offset);
  ASSERT_EQ(linear, block.first_linear);
  memory.Write(linear, data.data(), data.size());
  for (size_t i = 0; i < data.size(); ++i)
    ASSERT_EQ(memory.Byte(static_cast<uint32_t>(linear + i)), data[i]) << "byte " << i;
  EXPECT_EQ(memory.Byte(linear - 1), 0);
  EXPECT_EQ(memory.Byte(static_cast<uint32_t>(linear + data.size())), 0);

  std::vector<uint8_t> back(data.size());
  memory.Read(linear, back.data(), back.size());
  EXPECT_EQ(back, data);
}

INSTANTIATE_TEST_SUITE_P(Places, MemoryBlockTest,
                         ::testing::Values(BlockCase{0x1000, 0x0010, 0x10010},     // inside
                                           BlockCase{0xFFDA, 0x0008, 0xFFDA8},     // ends at 1 MB
                                           BlockCase{0xFFFF, 0x0000, 0xFFFF0}));  // wraps to 0
}  // namespace
}  // namespace pc
