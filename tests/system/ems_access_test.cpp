// Expanded memory: detection, every free page taken at start-up and given back at exit, and
// pages mapped into the frame.
#include "machine/ems_access.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/emulated_pc.h"
#include "pc/pc.h"
#include "shell/trackdup_main.h"
#include "support/pc_harness.h"

namespace {

using harness::PcHarness;

// The first Esc brings up the exit prompt and the second confirms it, so the program ends by its
// normal way out, where the pages are released.
const char* const kLeave = "key esc\nexpect \"Press <Esc> to DOS , <Enter> to menu.\"\nkey esc\n";

// What runs on the PC before the program starts.
using Preparation = void (*)();

void NoPreparation() {}

// An expanded memory manager shows its eight-character device name at offset 0Ah of its segment.
// Changing it makes the manager look like some other driver; the name passed must have at least
// eight characters.
void RenameManager(const char* name) {
  for (int i = 0; i < 8; ++i) pc::WriteByte(pc::EmsManager::kDeviceSegment, static_cast<uint16_t>(0x0A + i), name[i]);
}

// Leaves the manager without a handle to give.
void TakeEveryHandle() {
  // Each call asks for 0 pages, which uses up a handle but no memory. All 64 pages stay free, so
  // the set-up passes its page count and fails only at the allocation.
  for (;;) {
    pc::Registers regs;
    regs.set_ah(0x43);
    regs.bx = 0;
    pc::Intr(0x67, regs);
    if (regs.ah() != 0) return;
  }
}

TEST(EmsSetUp, TakesEveryFreePageOfARealManagerAndGivesThemBack) {
  struct Case {
    const char* what;
    std::optional<uint16_t> ems_pages;
    Preparation prepare;
    uint16_t pages_taken;
    const char* total_figure;
  } cases[] = {
      {"64 free pages", 64, NoPreparation, 64, "/1664K"},
      {"100 free pages", 100, NoPreparation, 100, "/2240K"},
      {"no manager", std::nullopt, NoPreparation, 0, "/640K"},
      {"a manager with no free pages", 0, NoPreparation, 0, "/640K"},
      {"another name, first byte", 64, [] { RenameManager("XMMXXXX0"); }, 0, "/640K"},
      {"another name, last byte", 64, [] { RenameManager("EMMXXXX1"); }, 0, "/640K"},
      {"an allocation the manager refuses", 64, TakeEveryHandle, 0, "/640K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Preparation prepare = c.prepare;
    // The first PC is stopped while the program waits, to see the pages in use and the memory
    // figure on the screen. The second one below runs to the exit, to see them given back.
    PcHarness waiting({.ems_pages = c.ems_pages});
    waiting.RunProgramUntilWaiting([prepare](const std::vector<std::string>&) {
      prepare();
      return TrackdupMain({});
    });
    EXPECT_EQ(EmsState.PagesAllocated, c.pages_taken);
    // A page is 16K: 64 pages give 640 + 1024 = 1664 and 100 pages give 640 + 1600 = 2240.
    EXPECT_EQ(TotalMemoryK, 640 + 16 * c.pages_taken);
    EXPECT_NE(waiting.Row(18).find(c.total_figure), std::string::npos) << waiting.Row(18);
    if (c.ems_pages) {
      EXPECT_EQ(waiting.pc().ems()->free_pages(), *c.ems_pages - c.pages_taken);
    }

    PcHarness h({.script = kLeave, .ems_pages = c.ems_pages});
    h.RunProgram([prepare](const std::vector<std::string>&) {
      prepare();
      return TrackdupMain({});
    });
    if (!c.ems_pages) continue;
    EXPECT_EQ(h.pc().ems()->free_pages(), *c.ems_pages) << "everything given back";
    EXPECT_EQ(h.pc().vectors().Count(0x67, 0x45), c.pages_taken ? 1u : 0u) << "released once, if taken";
  }
}

TEST(EmsSetUp, AsksForNoPagesWhenNoneAreFree) {
  PcHarness h({.script = kLeave, .ems_pages = 0});
  h.Run();
  EXPECT_EQ(h.pc().vectors().Count(0x67, 0x43), 0u) << "no empty handle is left behind";
  // The free count is asked for once, and its zero is what stops the allocation call.
  EXPECT_EQ(h.pc().vectors().Count(0x67, 0x42), 1u);
}

TEST(EmsAccess, PagesMappedIntoTheFrameKeepWhatWasWrittenThroughIt) {
  PcHarness h({.ems_pages = 8});
  uint16_t total = 0, free_before = 0, frame = 0, free_after = 0;
  uint8_t fresh = 0xFF, back_at_0 = 0, back_at_3 = 0;
  bool refused = true;
  h.RunProgram([&](const std::vector<std::string>&) {
    ResetEmsState();
    EmsGetPageCounts(total, free_before);
    EmsSetUp();
    frame = EmsState.PageFrameSegment;
    EmsMapPage(EmsState.Handle, 5, 0);
    pc::WriteByte(frame, 0x0010, 0xA5);
    EmsMapPage(EmsState.Handle, 6, 0);
    fresh = pc::ReadByte(frame, 0x0010);
    EmsMapPage(EmsState.Handle, 5, 3);
    // Physical page 3 starts at 3 x 4000h = C000h in the frame, so C010h is the same byte of
    // logical page 5 that was written at 0010h through physical page 0.
    back_at_3 = pc::ReadByte(frame, 0xC010);
    EmsMapPage(EmsState.Handle, 5, 0);
    back_at_0 = pc::ReadByte(frame, 0x0010);
    uint16_t ignored = 0;
    refused = !EmsAllocate(1, ignored);
    EmsRelease(EmsState.Handle);
    EmsGetPageCounts(total, free_after);
    return 0;
  });
  EXPECT_EQ(total, 8);
  EXPECT_EQ(free_before, 8);
  EXPECT_EQ(frame, 0xE000);
  // Checked after the release: EmsRelease gives the pages back to the manager but leaves this
  // count as it was, so it does not tell whether the pages are still held.
  EXPECT_EQ(EmsState.PagesAllocated, 8);
  EXPECT_EQ(fresh, 0) << "another logical page";
  EXPECT_EQ(back_at_3, 0xA5) << "the same logical page in another physical page";
  EXPECT_EQ(back_at_0, 0xA5);
  EXPECT_TRUE(refused) << "no page is left for anyone else";
  EXPECT_EQ(free_after, 8);
}

}  // namespace
