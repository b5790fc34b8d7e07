// A track moved by INT 13h into or out of an EMS frame that a manager put at D400h: where
// the buffer crosses physical E0000h the BIOS refuses with 09h, and pc.h's split (the same
// on the real-mode PC) moves the same bytes.
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"
#include "pc_common/dma_boundary.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace {

using harness::PcHarness;

// The frame starts at physical D4000h, so E0000h lies at window offset C000h (49152). A track is
// 18 * 512 = 9216 bytes and crosses when it starts below that offset and ends above it.
constexpr uint16_t kFrame = 0xD400;
constexpr int kCylinder = 5, kHead = 1, kSectors = 18;

struct Transfer {
  const char* name;
  uint8_t function;  // 02h read or 03h write
  uint16_t window_offset;
  bool crosses;
};
// gtest picks this overload to print the parameter; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const Transfer& transfer, std::ostream* out) { *out << transfer.name; }

class DmaBoundary : public ::testing::TestWithParam<Transfer> {};

// Allocates four EMS pages with 43h, then maps logical page n to physical page n with 44h, so the
// whole 64 KB window is backed. The handle is copied out of DX first because the loop clears the
// registers.
void MapFrame() {
  pc::Registers regs;
  regs.set_ah(0x43);
  regs.bx = 4;
  pc::Intr(0x67, regs);
  const uint16_t handle = regs.dx;
  for (uint8_t page = 0; page < 4; ++page) {
    regs = {};
    regs.set_ah(0x44);
    regs.set_al(page);
    regs.bx = page;
    regs.dx = handle;
    pc::Intr(0x67, regs);
  }
}

// The call covers the whole track from sector 1, with the buffer at ES:BX. DL is not set here, so
// the drive is the one a fresh Registers names.
pc::Registers TrackCall(uint8_t function, uint16_t offset) {
  pc::Registers regs;
  regs.set_ah(function);
  regs.set_al(kSectors);
  regs.set_ch(kCylinder);
  regs.set_cl(1);
  regs.set_dh(kHead);
  regs.es = kFrame;
  regs.bx = offset;
  return regs;
}

std::vector<uint8_t> Bytes(uint16_t segment, uint16_t offset) {
  std::vector<uint8_t> bytes(kSectors * 512);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = pc::ReadByte(segment, static_cast<uint16_t>(offset + i));
  return bytes;
}

// What the disk holds now: the track read into conventional memory, far from any boundary.
std::vector<uint8_t> TrackOnTheDisk() {
  // The 2400h bytes of the track land at 20000h to 223FFh, well short of 30000h.
  constexpr uint16_t kBuffer = 0x2000;
  pc::Registers regs = TrackCall(0x02, 0);
  regs.es = kBuffer;
  pc::Intr(0x13, regs);
  return Bytes(kBuffer, 0);
}

TEST_P(DmaBoundary, TheBiosRefusesACrossingTransferAndTheSplitMovesTheTrack) {
  const Transfer& t = GetParam();
  PcHarness h({.ems_frame_segment = kFrame});
  const std::string disk = h.CPath("disk.img");
  fixtures::WriteRawImage(disk, fixtures::Format::k1440K);
  h.setup().drive_a = {disk};
  std::vector<uint8_t> track;
  for (int sector = 1; sector <= kSectors; ++sector) {
    std::vector<uint8_t> bytes = fixtures::PatternSector(kCylinder, kHead, sector);
    // A write sends the inverted pattern: the image already holds the plain one, so a write that
    // moved nothing would otherwise go unnoticed.
    if (t.function == 0x03) for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
    track.insert(track.end(), bytes.begin(), bytes.end());
  }
  pc::Registers direct, split;
  std::vector<uint8_t> moved;
  h.RunProgram([&](const std::vector<std::string>&) {
    MapFrame();
    if (t.function == 0x03) {
      for (size_t i = 0; i < track.size(); ++i) pc::WriteByte(kFrame, static_cast<uint16_t>(t.window_offset + i), track[i]);
    }
    direct = TrackCall(t.function, t.window_offset);
    pc::EmulatedPc::Running().vectors().Raise(0x13, direct);  // straight to the BIOS
    split = TrackCall(t.function, t.window_offset);
    pc::Intr(0x13, split);
    // In the crossing cases the direct call must report zero sectors, so the bytes compared here
    // are the work of the split call.
    moved = t.function == 0x02 ? Bytes(kFrame, t.window_offset) : TrackOnTheDisk();
    return 0;
  });
  EXPECT_EQ(direct.ah(), t.crosses ? pc::kDmaBoundaryStatus : 0);
  EXPECT_EQ(direct.carry(), t.crosses);
  EXPECT_EQ(direct.al(), t.crosses ? 0 : kSectors);
  EXPECT_EQ(split.ah(), 0);
  EXPECT_FALSE(split.carry());
  EXPECT_EQ(split.al(), kSectors);
  EXPECT_TRUE(moved == track) << (t.function == 0x02 ? "the window holds the track" : "the disk holds the track");
}

// Offset 46150 is 3002 bytes below the boundary: five sectors fit and the sixth is cut after 442
// bytes. C000h - 1024 leaves exactly two sectors below it, so no sector is cut, yet the transfer
// is refused all the same. From 1000h the track ends at 3400h, far below C000h.
INSTANTIATE_TEST_SUITE_P(
    Frame, DmaBoundary,
    ::testing::Values(Transfer{"ReadWithASectorAcrossE0000", 0x02, 46150, true},
                      Transfer{"WriteWithASectorAcrossE0000", 0x03, 46150, true},
                      Transfer{"ReadWithE0000BetweenTwoSectors", 0x02, 0xC000 - 1024, true},
                      Transfer{"ReadBelowE0000", 0x02, 0x1000, false}),
    [](const ::testing::TestParamInfo<Transfer>& info) { return std::string(info.param.name); });

}  // namespace
