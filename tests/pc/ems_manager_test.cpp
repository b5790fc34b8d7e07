/*
 * Each test drives the expanded memory manager the way a DOS program would: it loads registers,
 * raises INT 67h and reads the status from AH and the results from BX and DX. The fixture gives
 * every test its own memory and a board of eight pages, so no handle or byte carries over between
 * tests. A handle from function 43h comes first, since mapping (44h) and release (45h) both take
 * it. The contents of a page are written and checked through the frame in ordinary memory, which
 * shows whether a mapping really moved the bytes.
 */
#include "pc/services/ems_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc {
namespace {

constexpr uint16_t kPages = 8;

class EmsManagerTest : public ::testing::Test {
 protected:
  // The order of the arguments is BX, DX, AL, with the rarely used AL last. The registers come
  // back by value, so a caller can read the status and the results of the same call.
  Registers Call(uint8_t function, uint16_t bx = 0, uint16_t dx = 0, uint8_t al = 0) {
    Registers regs;
    regs.set_ah(function);
    regs.set_al(al);
    regs.bx = bx;
    regs.dx = dx;
    ems_.Interrupt67(regs);
    return regs;
  }
  // A failure is only recorded here, so the test goes on with whatever DX held after the call.
  uint16_t Allocate(uint16_t pages) {
    Registers regs = Call(0x43, pages);
    EXPECT_EQ(regs.ah(), 0) << "allocating " << pages;
    return regs.dx;
  }
  void Map(uint16_t handle, uint16_t logical, uint8_t physical) {
    EXPECT_EQ(Call(0x44, logical, handle, physical).ah(), 0) << "logical " << logical << " to " << int(physical);
  }
  // Fills a physical page of the frame, its first and last bytes included.
  void Fill(uint8_t physical, uint8_t value) {
    for (uint32_t i = 0; i < EmsManager::kPageBytes; ++i) memory_.SetByte(FrameByte(physical, i), value);
  }
  uint8_t Shown(uint8_t physical, uint32_t at) const { return memory_.Byte(FrameByte(physical, at)); }
  // Physical pages lie one after another in the frame, so page 2 begins two page sizes above the
  // start of the frame segment.
  static uint32_t FrameByte(uint8_t physical, uint32_t at) {
    return Memory::Linear(kEmsFrameSegment, 0) + physical * EmsManager::kPageBytes + at;
  }
  // Both ends of the page, so a copy that stops short is caught.
  void ExpectShows(uint8_t physical, uint8_t value) {
    EXPECT_EQ(Shown(physical, 0), value) << "physical page " << int(physical);
    EXPECT_EQ(Shown(physical, EmsManager::kPageBytes - 1), value) << "physical page " << int(physical);
  }

  // Members are built in the order they are declared, so the memory has to stand before the
  // manager that is given it.
  Memory memory_;
  EmsManager ems_{memory_, kPages};
};

TEST_F(EmsManagerTest, DeviceNameFrameAndCounts) {
  // The buffer gets its full eight characters first, because Read fills existing storage and does
  // not lengthen the string.
  std::string name(8, ' ');
  memory_.Read(Memory::Linear(EmsManager::kDeviceSegment, 0x000A), name.data(), name.size());
  EXPECT_EQ(name, "EMMXXXX0");

  Registers frame = Call(0x41);
  EXPECT_EQ(frame.ah(), 0);
  EXPECT_EQ(frame.bx, 0xE000);

  Registers counts = Call(0x42);
  EXPECT_EQ(counts.ah(), 0);
  EXPECT_EQ(counts.dx, kPages);
  EXPECT_EQ(counts.bx, kPages);
}

TEST_F(EmsManagerTest, PagesKeepWhatWasWrittenThroughTheFrame) {
  const uint16_t first = Allocate(3);
  // Function 42h reports the free pages in BX, so this takes all that is left: 8 - 3 = 5.
  const uint16_t rest = Allocate(Call(0x42).bx);
  EXPECT_NE(first, rest);
  EXPECT_EQ(ems_.free_pages(), 0);
  EXPECT_EQ(Call(0x42).bx, 0);
  // One page is within the size of the board but none is free, which is status 88h and not 87h.
  EXPECT_EQ(Call(0x43, 1).ah(), 0x88);

  Map(first, 0, 0);
  Fill(0, 0xA1);
  Map(first, 2, 0);  // replaces logical page 0 in physical page 0
  // Logical page 2 was never written, so it reads as zeros. An A1h here would mean that the bytes
  // of page 0 stayed behind in the frame.
  ExpectShows(0, 0x00);
  Fill(0, 0xA3);
  Map(rest, 0, 1);
  Fill(1, 0xB1);
  Map(rest, 4, 2);
  Fill(2, 0xB5);

  // Each logical page comes back in another physical page than the one it was written in.
  Map(first, 0, 3);
  ExpectShows(3, 0xA1);
  Map(first, 2, 2);
  ExpectShows(2, 0xA3);
  Map(rest, 4, 0);
  ExpectShows(0, 0xB5);
  Map(rest, 0, 2);
  ExpectShows(2, 0xB1);

  EXPECT_EQ(Call(0x45, 0, first).ah(), 0);
  // Only the three pages of the first handle come back; the other five stay taken until their own
  // handle is released.
  EXPECT_EQ(ems_.free_pages(), 3);
  EXPECT_EQ(Call(0x44, 0, first, 0).ah(), 0x83) << "a released handle is gone";
  EXPECT_EQ(Call(0x45, 0, rest).ah(), 0);
  EXPECT_EQ(ems_.free_pages(), kPages);
}

TEST_F(EmsManagerTest, UnmappedPhysicalPageNoLongerReachesTheLogicalPage) {
  const uint16_t handle = Allocate(1);
  Map(handle, 0, 1);
  Fill(1, 0x5A);
  // Logical page FFFFh unmaps the physical page. The EEh bytes written next must not end up in
  // logical page 0.
  Map(handle, 0xFFFF, 1);
  Fill(1, 0xEE);
  Map(handle, 0, 2);
  ExpectShows(2, 0x5A);
}

TEST_F(EmsManagerTest, OnePageInTwoPhysicalPagesShowsItsLatestBytes) {
  const uint16_t handle = Allocate(2);
  Map(handle, 0, 0);
  Fill(0, 0x11);
  // Logical page 0 is still mapped in physical page 0, so the bytes written there have to be
  // carried over without an unmap in between.
  Map(handle, 0, 1);
  ExpectShows(1, 0x11);
}

// A block moved into the frame (a disk or file read straight into EMS) is kept like bytes
// written one at a time, also after the page was mapped again where it already was.
TEST_F(EmsManagerTest, BlockWrittenIntoTheFrameIsKept) {
  const uint16_t handle = Allocate(2);
  Map(handle, 0, 2);
  Map(handle, 1, 3);
  Map(handle, 0, 2);  // already there
  const std::vector<uint8_t> block(EmsManager::kPageBytes, 0x6B);
  memory_.Write(FrameByte(2, 0), block.data(), block.size());
  Map(handle, 1, 2);
  // Logical page 1 has held nothing but zeros, so the block must have left the frame together with
  // logical page 0.
  ExpectShows(2, 0x00);
  Map(handle, 0, 2);
  ExpectShows(2, 0x6B);
  Map(handle, 0, 0);  // and in another physical page
  ExpectShows(0, 0x6B);
}

// The handle owns logical pages 0 and 1, which makes 2 the first one out of range, and leaves six
// pages free. Asking for 9 exceeds the board (87h), while 7 would fit on the board but not in what
// is free (88h).
TEST_F(EmsManagerTest, ErrorCodes) {
  const uint16_t handle = Allocate(2);
  const uint16_t unknown_handle = handle + 1;
  struct Case {
    const char* what;
    uint8_t function, al;
    uint16_t bx, dx, status;
  } cases[] = {
      {"map with an unknown handle", 0x44, 0, 0, unknown_handle, 0x83},
      {"map a logical page past the handle's pages", 0x44, 0, 2, handle, 0x8A},
      {"map into physical page 4", 0x44, 4, 0, handle, 0x8B},
      {"release an unknown handle", 0x45, 0, 0, unknown_handle, 0x83},
      {"allocate more than the board has", 0x43, 0, kPages + 1, 0, 0x87},
      {"allocate more than is free", 0x43, 0, kPages - 1, 0, 0x88},
      {"function 40h", 0x40, 0, 0, 0, 0x84},
      {"function 46h", 0x46, 0, 0, 0, 0x84},
  };
  // The table lists AL before BX and DX, while Call takes it last.
  for (const Case& c : cases) EXPECT_EQ(Call(c.function, c.bx, c.dx, c.al).ah(), c.status) << c.what;
  EXPECT_EQ(ems_.free_pages(), kPages - 2) << "failed calls leave the pages as they were";
}

TEST(EmsManagerWithoutPages, GivesAHandleForNoPages) {
  Memory memory;
  EmsManager ems(memory, 0);
  Registers counts;
  counts.set_ah(0x42);
  ems.Interrupt67(counts);
  EXPECT_EQ(counts.dx, 0);
  EXPECT_EQ(counts.bx, 0);

  Registers allocate;
  allocate.set_ah(0x43);
  ems.Interrupt67(allocate);
  EXPECT_EQ(allocate.ah(), 0);

  Registers release;
  release.set_ah(0x45);
  release.dx = allocate.dx;
  ems.Interrupt67(release);
  EXPECT_EQ(release.ah(), 0);
  // AH now holds the status of the first release, so the function number has to be loaded again;
  // DX still holds the handle.
  release.set_ah(0x45);
  ems.Interrupt67(release);
  EXPECT_EQ(release.ah(), 0x83) << "the handle was really handed out and taken back";
}

}  // namespace
}  // namespace pc
