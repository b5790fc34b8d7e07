// The PC as a whole: vectors, Ctrl-Break, the heap, the text facility, the keyboard and the
// script engine, seen through pc.h.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "app/exit_status.h"
#include "pc/services/clock.h"
#include "pc/pc.h"
#include "pc_common/script.h"
#include "support/pc_harness.h"

namespace {

using harness::PcHarness;

// Functions 25h and 35h take the vector number in AL, the first with the address in DS:DX, the
// second answering in ES:BX. The registers are cleared in between, so the answer cannot be left
// over from the request.
TEST(Vectors, DosGetsAndSetsThemInTheTable) {
  PcHarness h;
  uint16_t segment = 0, offset = 0;
  h.RunProgram([&](const std::vector<std::string>&) {
    pc::Registers regs;
    regs.ax = 0x2560;
    regs.ds = 0x1234;
    regs.dx = 0x5678;
    pc::Intr(0x21, regs);
    regs = {};
    regs.ax = 0x3560;
    pc::Intr(0x21, regs);
    segment = regs.es;
    offset = regs.bx;
    return 0;
  });
  EXPECT_EQ(segment, 0x1234);
  EXPECT_EQ(offset, 0x5678);
  // A vector takes four bytes, the offset before the segment, so vector 60h lies at 0000:0180.
  EXPECT_EQ(h.pc().memory().Word(0x60 * 4), 0x5678);
  EXPECT_EQ(h.pc().memory().Word(0x60 * 4 + 2), 0x1234);
}

// The handler is a plain function without captures, so it counts in a variable outside the test,
// which the test sets to 0 before its run.
int calls_of_handler = 0;
void CountingHandler(pc::Registers& regs) {
  ++calls_of_handler;
  regs.ax = 0xBEEF;
}

TEST(Vectors, HostProcedureInAVectorIsCalledByItsInterrupt) {
  PcHarness h;
  uint16_t ax = 0;
  calls_of_handler = 0;
  h.RunProgram([&](const std::vector<std::string>&) {
    // A host function has no address in the PC's memory by itself. HandlerAddress gives a far
    // address for it that fits into the table and that the interrupt can find its way back from.
    pc::FarPtr address = pc::HandlerAddress(CountingHandler);
    // The vector is poked straight into the table, so the interrupt has to look there and not only
    // at what was set through DOS.
    pc::WriteWord(0, 0x61 * 4, pc::FarOffset(address));
    pc::WriteWord(0, 0x61 * 4 + 2, pc::FarSegment(address));
    pc::Registers regs;
    pc::Intr(0x61, regs);
    ax = regs.ax;
    return 0;
  });
  EXPECT_EQ(calls_of_handler, 1);
  EXPECT_EQ(ax, 0xBEEF);
}

// The same interrupt is raised twice, before and after its vector is changed, so only the new
// vector can be what ends the run. The program never gets past the second call, and the fault
// names the interrupt and the address.
TEST(Vectors, AnInterruptThroughAVectorThatPointsAtNoCodeStopsTheProgram) {
  PcHarness h;
  bool went_on = false;
  pc::RunResult result = h.RunProgram(
      [&](const std::vector<std::string>&) {
        pc::Registers regs;
        pc::Intr(0x60, regs);  // the ROM's IRET: nothing happens
        regs.ax = 0x2560;
        regs.ds = 0x1234;
        regs.dx = 0x5678;
        pc::Intr(0x21, regs);
        pc::Intr(0x60, regs);
        went_on = true;
        return 0;
      },
      {}, true);
  EXPECT_FALSE(went_on);
  EXPECT_EQ(app::ExitStatusOf(result), 2);
  EXPECT_EQ(result.fault, "INT 60h: its vector 1234:5678 points at no code");
}

// The 600 bytes would run from 0000:03F0 to 0000:0647, and only the first 16 of them fall into the
// table, which ends at 0000:03FF. That overlap is enough to refuse the whole transfer.
TEST(Vectors, ADeviceTransferIntoTheTableStopsTheProgramBeforeAByteChanges) {
  PcHarness h;
  h.WriteFile(h.CPath("DATA.BIN"), std::string(600, 'x'));
  uint16_t handle = 0;
  pc::RunResult result = h.RunProgram(
      [&](const std::vector<std::string>&) {
        const std::string name = "C:\\DATA.BIN";
        // The loop runs one step past the name to write the zero byte that ends a DOS file name.
        for (size_t i = 0; i <= name.size(); ++i)
          pc::WriteByte(0x2000, static_cast<uint16_t>(i), i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
        pc::Registers regs;
        regs.ax = 0x3D02;
        regs.ds = 0x2000;
        pc::Intr(0x21, regs);
        // The handle is saved before AH is loaded for the read, because DOS returned it in AX.
        handle = regs.ax;
        regs.set_ah(0x3F);
        regs.bx = handle;
        regs.cx = 600;
        regs.ds = 0x003F;  // 003F:0000 is 0000:03F0, the last vectors
        regs.dx = 0;
        pc::Intr(0x21, regs);
        return 0;
      },
      {}, true);
  EXPECT_EQ(app::ExitStatusOf(result), 2);
  EXPECT_EQ(result.fault, "a disk or file transfer to 0000:03F0 would overwrite the interrupt vectors");
  // Vectors FCh to FFh fill the 16 bytes from 0000:03F0, and each must still hold its starting
  // address. The counter is wider than a byte because it has to reach 100h to end the loop.
  for (uint32_t vector = 0xFC; vector < 0x100; ++vector)
    EXPECT_EQ(h.pc().vectors().Get(static_cast<uint8_t>(vector)), pc::MakeFarPtr(0xF000, 0xFF53)) << vector;
}

TEST(CtrlBreak, WithThePcsOwnVectorTheProgramEnds) {
  PcHarness h({.script = "key ctrl-break\n"});
  bool went_on = false;
  pc::RunResult result = h.RunProgram([&](const std::vector<std::string>&) {
    // No x ever comes, so the loop can only be left by the run ending inside ReadKey.
    while (pc::ReadKey() != 'x') {
    }
    went_on = true;
    return 0;
  });
  EXPECT_FALSE(went_on);
  // Running out of keys would also end this loop, but as a failed script; the break must not be
  // taken for that.
  EXPECT_FALSE(result.script_failed);
  // 130 is what a shell reports for a program ended by an interrupt from the keyboard: 128 plus
  // signal number 2.
  EXPECT_EQ(app::ExitStatusOf(result), 130);
}

// A block of 9230 bytes takes 9232 from the heap, so two of them leave 100000 - 18464 = 81536.
// Free is given the size that was asked for and must round it the same way, or the count would not
// return to where it began.
TEST(Heap, AllocationsComeFromTheFreeBytesAndGoBack) {
  PcHarness h({.free_memory = 100000});
  uint32_t at_start = 0, after_two = 0, after_free = 0;
  // too_big starts at 1, so the 0 checked below must have come from the refused allocation.
  pc::FarPtr first = 0, second = 0, too_big = 1;
  h.RunProgram([&](const std::vector<std::string>&) {
    at_start = pc::HeapFreeBytes();
    first = pc::Allocate(9230);
    second = pc::Allocate(9230);
    after_two = pc::HeapFreeBytes();
    too_big = pc::Allocate(200000);
    pc::Free(first, 9230);
    pc::Free(second, 9230);
    after_free = pc::HeapFreeBytes();
    return 0;
  });
  EXPECT_EQ(at_start, 100000u);
  EXPECT_EQ(after_two, 100000u - 2 * 9232);
  EXPECT_EQ(after_free, at_start);
  EXPECT_EQ(too_big, 0u);
  EXPECT_EQ(pc::FarOffset(first), 0);
  // The division rounds down, so the second block must start at least 576 paragraphs above the
  // first.
  EXPECT_GE(pc::FarSegment(second) - pc::FarSegment(first), 9230 / 16);
  EXPECT_LE(pc::FarSegment(second) + 9232 / 16, 0xA000) << "the heap ends at A000:0000";
}

// The count of free bytes is exact even for sizes such as 5 that are no multiple of a block's
// rounding. BytesFor adds up the rounded sizes, here 2 * 9232 = 18464.
TEST(Heap, FreeCountIsTheBytesGivenAndTheLeastForBlocksHoldsThem) {
  for (uint32_t free : {0u, 5u, 110999u, 111000u}) EXPECT_EQ(pc::Heap(free).FreeBytes(), free);
  const std::vector<uint32_t> blocks = {9230, 9230};
  const uint32_t least = pc::Heap::BytesFor(blocks);
  EXPECT_EQ(least, 2u * 9232);
  // One byte too few must make the second block fail; the exact sum and 15 bytes more must both
  // do.
  for (uint32_t free : {least - 1, least, least + 15}) {
    pc::Heap heap(free);
    const bool both = heap.Allocate(9230) != 0 && heap.Allocate(9230) != 0;
    EXPECT_EQ(both, free >= least) << free;
  }
}

// a and b fill columns 79 and 80 of row 1, and c goes to column 1 of row 2. Writing the last cell
// of row 25 then moves everything up a row: c is found in row 1, z in row 24, and row 25 is blank.
TEST(TextScreen, WrapsAtColumn80AndScrollsFromTheLastCell) {
  PcHarness h;
  h.RunProgram([&](const std::vector<std::string>&) {
    pc::TextBackground(1);
    pc::TextColour(14);
    pc::GotoXY(79, 1);
    pc::WriteText("abc");  // c wraps to row 2
    pc::GotoXY(80, 25);
    pc::WriteText("z");    // the last cell scrolls the screen up
    return 0;
  });
  EXPECT_EQ(h.Text(79, 1, 2), "  ") << "row 1 scrolled away";
  EXPECT_EQ(h.Text(1, 1, 1), "c");
  // An attribute holds the background in its high four bits and the text colour in the low ones: 1
  // * 16 + 14 = 1Eh.
  EXPECT_EQ(h.Attribute(1, 1), 0x1E);
  EXPECT_EQ(h.Text(80, 24, 1), "z");
  EXPECT_EQ(h.Text(1, 25, 80), std::string(80, ' '));
}

// Backspace takes the X from the line and from the screen, and the left arrow adds nothing to
// either. The fourth cell is checked as well, to show that neither the arrow nor Enter left a
// character behind.
TEST(TextScreen, ReadLineEchoesAndTakesBackspace) {
  PcHarness h({.script = "type \"abX\"\nkey backspace\nkey left\ntype \"c\"\nkey enter\n"});
  std::string line;
  h.RunProgram([&](const std::vector<std::string>&) {
    pc::GotoXY(10, 5);
    pc::TextBackground(3);
    pc::TextColour(15);
    line = pc::ReadLine(255);
    return 0;
  });
  EXPECT_EQ(line, "abc");
  EXPECT_EQ(h.Text(10, 5, 4), "abc ");
  EXPECT_EQ(h.Attribute(10, 5), 0x3F);
}

// Characters past the maximum are dropped, but the line still ends only with Enter.
TEST(TextScreen, ReadLineStopsAtItsMaximum) {
  PcHarness h({.script = "type \"abcdef\"\nkey enter\n"});
  std::string line;
  h.RunProgram([&](const std::vector<std::string>&) {
    line = pc::ReadLine(4);
    return 0;
  });
  EXPECT_EQ(line, "abcd");
}

// AH holds the scan code and AL the character, so Enter is 1Ch with 0Dh. The arrows and function
// keys have no character and leave AL at 0.
TEST(Keyboard, BiosKeysAsARealBiosGivesThem) {
  struct KeyCase {
    const char* script;
    uint16_t ax;
  };
  const KeyCase cases[] = {
      {"key enter", 0x1C0D}, {"key esc", 0x011B}, {"key space", 0x3920}, {"key backspace", 0x0E08},
      {"key tab", 0x0F09},   {"key left", 0x4B00}, {"key right", 0x4D00}, {"key up", 0x4800},
      {"key down", 0x5000},  {"key f1", 0x3B00},   {"key f10", 0x4400},   {"key f9", 0x4300},
      {"key a", 0x1E61},     {"key A", 0x1E41},    {"key 5", 0x0635},     {"key /", 0x352F},
      // The keypad with NumLock: the digit on the scan code it shares with an arrow.
      {"key kp4", 0x4B34},   {"key KP6", 0x4D36},  {"key kp8", 0x4838},   {"key kp2", 0x5032},
      {"key kp0", 0x5230},   {"key kp9", 0x4939},
  };
  for (const KeyCase& c : cases) {
    PcHarness h({.script = c.script});
    uint16_t ax = 0;
    bool zero_before = false;
    h.RunProgram([&](const std::vector<std::string>&) {
      pc::Registers regs;
      regs.set_ah(0x01);
      // Function 01h only looks: it clears the zero flag when a key waits and leaves the key in
      // the buffer for the read below.
      pc::Intr(0x16, regs);  // the script's key arrives at this poll
      zero_before = regs.zero();
      // Cleared registers also select function 00h, which waits for a key and removes it.
      regs = {};
      pc::Intr(0x16, regs);
      ax = regs.ax;
      return 0;
    });
    EXPECT_FALSE(zero_before) << c.script;
    EXPECT_EQ(ax, c.ax) << c.script;
  }
}

// As at the terminal, F11 and F12 are the PC's own keys: the next disk in line goes into A:
// or B:, and the program gets no key.
TEST(Script, F11AndF12PutTheNextDiskInLineIn) {
  PcHarness h({.script = "key f11\nkey f12\nkey f12\nkey x\n"});
  // The images must exist before the run starts; 737280 bytes is the size of a 720K disk.
  for (const char* name : {"a1.img", "a2.img", "b1.img", "b2.img"})
    PcHarness::WriteFile(h.CPath(name), std::string(737280, '\xE5'));
  h.setup().drive_a = {"a1.img", "a2.img"};
  h.setup().drive_b = {"b1.img", "b2.img"};
  uint16_t ax = 0;
  h.RunProgram([&](const std::vector<std::string>&) {
    pc::Registers regs;
    pc::Intr(0x16, regs);
    ax = regs.ax;
    return 0;
  });
  // 2Dh is the scan code of the x key and 78h its character.
  EXPECT_EQ(ax, 0x2D78) << "the first key the program gets is x";
  EXPECT_NE(h.pc().drives().Describe(0).find("2/2 "), std::string::npos) << h.pc().drives().Describe(0);
  EXPECT_NE(h.pc().drives().Describe(0).find("a2.img"), std::string::npos) << h.pc().drives().Describe(0);
  // Two presses of F12 go from the first disk to the second and round to the first again.
  EXPECT_NE(h.pc().drives().Describe(1).find("1/2 "), std::string::npos) << h.pc().drives().Describe(1);
  EXPECT_NE(h.pc().drives().Describe(1).find("b1.img"), std::string::npos) << h.pc().drives().Describe(1);
}

// The key after the expect is held back until the text appears, which it never does. The program
// is blocked in ReadKey, so the run has to end with a failure that names the text, or it would
// hang.
TEST(Script, WaitingForAKeyTheScriptDoesNotGiveFailsTheRun) {
  PcHarness h({.script = "expect \"never shown\"\nkey enter\n"});
  pc::RunResult result = h.RunProgram(
      [&](const std::vector<std::string>&) {
        pc::ReadKey();
        return 0;
      },
      {}, true);
  EXPECT_TRUE(result.script_failed);
  EXPECT_EQ(app::ExitStatusOf(result), 3);
  EXPECT_NE(result.failure.find("never shown"), std::string::npos);
}

TEST(Script, PollingWithNothingElseGoingOnCountsAsWaiting) {
  PcHarness h({.script = ""});
  pc::RunResult result = h.RunProgram(
      [&](const std::vector<std::string>&) {
        pc::Registers regs;
        // With an empty script no key ever arrives and the loop has no other way out. The run ends
        // only because repeated polls with nothing in between are taken for waiting.
        do {
          regs = {};
          regs.set_ah(0x01);
          pc::Intr(0x16, regs);
        } while (regs.zero());
        return 0;
      },
      {}, true);
  EXPECT_TRUE(result.script_failed);
}

// A busy program may look at the keyboard twice in a row; what it does between such pairs
// (time spent, screen output, another interrupt) shows that it is not waiting.
TEST(Script, PollsWithWorkInBetweenAreNoWait) {
  struct Case {
    const char* what;
    // A plain function pointer is enough here, since none of these lambdas captures anything.
    void (*work)();
  };
  const Case cases[] = {
      {"a delay", [] { pc::Delay(1); }},
      {"screen output", [] { pc::WriteChar('x'); }},
      {"another interrupt", [] {
         pc::Registers regs;
         regs.set_ah(0x2C);
         pc::Intr(0x21, regs);
       }},
  };
  for (const Case& c : cases) {
    PcHarness h({.script = ""});
    pc::RunResult result = h.RunProgram(
        [&](const std::vector<std::string>&) {
          // Twenty polls are made in all, but never more than two in a row.
          for (int round = 0; round < 10; ++round) {
            for (int look = 0; look < 2; ++look) {
              pc::Registers regs;
              regs.set_ah(0x01);
              pc::Intr(0x16, regs);
            }
            c.work();
          }
          // A value other than 0 shows that the program itself ran to its end.
          return 7;
        },
        {}, true);
    EXPECT_FALSE(result.script_failed) << c.what << ": " << result.failure;
    EXPECT_EQ(result.exit_code, 7) << c.what;
  }
}

// An expect sees the screen however the program wrote it, also after it was looked for in
// vain before the text came; a text holds within one row only.
TEST(Script, ExpectSeesTheScreenHoweverItWasWritten) {
  // Each cell takes two bytes, the character and then its attribute, and only the character is
  // written. Row 25, column 70 gives (24 * 80 + 69) * 2 = 3978 in segment B800h.
  auto poke = [](int row, int column, std::string_view bytes) {
    for (char byte : bytes)
      pc::WriteByte(0xB800, static_cast<uint16_t>(((row - 1) * 80 + column++ - 1) * 2), static_cast<uint8_t>(byte));
  };
  struct Case {
    const char* what;
    // The script is written in UTF-8 while the program writes the PC's own character codes, so the
    // match has to translate: C9h CDh BBh is shown as ╔═╗.
    const char* expected;
    // Some of the drawings capture poke, which a plain function pointer could not hold.
    std::function<void()> draw;
    bool holds;
  };
  // The 00h cell needs a string with an explicit length, because the literal would otherwise end
  // at its zero byte. The 0Dh is poked and not printed, since text output would act on it as a
  // carriage return instead of drawing its glyph.
  const Case cases[] = {
      {"text output", "Ready ╔═╗", [] { pc::WriteText("Ready \xC9\xCD\xBB"); }, true},
      {"bytes poked into video memory", "Ready ╔═╗", [&] { poke(25, 70, "Ready \xC9\xCD\xBB"); }, true},
      {"a 00h cell, drawn as a blank", "A B", [&] { poke(12, 1, std::string("A\0B", 3)); }, true},
      {"a glyph of the control range", "♪", [&] { poke(1, 80, "\x0D"); }, true},
      {"a text across a row's end", "Ready", [] {
         // Only "Re" fits into row 3; "ady" continues in row 4, so no single row holds the text.
         pc::GotoXY(79, 3);
         pc::WriteText("Ready");
       }, false},
      {"a character no screen shows", "Ready €", [] { pc::WriteText("Ready \xEE"); }, false},
  };
  for (const Case& c : cases) {
    PcHarness h({.script = std::string("expect \"") + c.expected + "\"\nkey a\n"});
    uint8_t key = 0;
    pc::RunResult result = h.RunProgram(
        [&](const std::vector<std::string>&) {
          pc::Registers regs;
          regs.set_ah(0x01);
          pc::Intr(0x16, regs);  // the expect is looked for on a blank screen
          c.draw();
          key = pc::ReadKey();
          return 0;
        },
        {}, true);
    EXPECT_EQ(result.script_failed, !c.holds) << c.what << ": " << result.failure;
    // When the expect fails, the run ends inside ReadKey and key keeps its 0.
    EXPECT_EQ(key, c.holds ? 'a' : 0) << c.what;
  }
}

TEST(Script, SyntaxErrorsNameTheirLine) {
  const char* const bad[] = {"bogus", "key nosuchkey", "expect unquoted", "type \"open", "disk C: x.img",
                             "expect \"\""};
  // A comment and an empty line come first, so the reported number is right only if both are
  // counted.
  for (const char* line : bad) {
    std::string error;
    EXPECT_FALSE(pc::ParseScript(std::string("# comment\n\n") + line + "\n", &error)) << line;
    // A search backwards from position 0 can only match at the very start, which makes this a test
    // for the prefix.
    EXPECT_EQ(error.rfind("line 3:", 0), 0u) << line << ": " << error;
  }
  std::string error;
  auto steps = pc::ParseScript(
      "expect \"Say \\\"hi\\\"\"  # c\nkey ENTER\ndisk b: none\ntype \"x#y\"\n"
      "type \"C:\\DISK1.DAT\"\ntype \"D:\\\\\"\n",
      &error);
  // The checks below look into the steps by index, so the test must stop here if parsing failed or
  // gave another number of them.
  ASSERT_TRUE(steps) << error;
  ASSERT_EQ(steps->size(), 6u);
  EXPECT_EQ((*steps)[4].text, "C:\\DISK1.DAT") << "a path is written as it is typed";
  EXPECT_EQ((*steps)[5].text, "D:\\") << "a doubled backslash before the quote ends the text";
  EXPECT_EQ((*steps)[0].text, "Say \"hi\"");
  EXPECT_EQ((*steps)[1].key.scan, 0x1C);
  // Drives are counted from 0, so B: is 1; its letter may be given in lower case.
  EXPECT_EQ((*steps)[2].drive, 1);
  EXPECT_EQ((*steps)[2].text, "");
  // Inside quotes a # is text, while after the closing quote in the first line it starts a
  // comment.
  EXPECT_EQ((*steps)[3].text, "x#y");
}

// One and a half seconds from 23:59:59.00 carry through seconds, minutes and hours to 00:00:00.50.
// DOS gives the hour in CH, the minute in CL, the second in DH and the hundredths in DL.
TEST(Clock, DosTimeOfDayFollowsTheVirtualClock) {
  PcHarness h({.clock = {23, 59, 59, 0}});
  pc::Registers regs;
  h.RunProgram([&](const std::vector<std::string>&) {
    pc::Delay(1500);
    regs.set_ah(0x2C);
    pc::Intr(0x21, regs);
    return 0;
  });
  EXPECT_EQ(regs.ch(), 0);
  EXPECT_EQ(regs.cl(), 0);
  EXPECT_EQ(regs.dh(), 0);
  EXPECT_EQ(regs.dl(), 50);
}

// Whatever takes time tells first, with the clock still at the time before it: the moment
// to show the screen that stands for that time. Nothing tells when no time passes.
TEST(Clock, TellsBeforeTimePasses) {
  pc::Clock clock = pc::Clock::Virtual({12, 0, 0, 0});
  std::vector<int> seconds_told;
  // The callback reads the clock itself, so each entry is the time the clock still showed when it
  // was told. The 2000 ms are told at second 0 and the 1000 ms at second 2; the call with 0 adds
  // no entry.
  clock.SetBeforeTimePasses([&] { seconds_told.push_back(clock.Now().second); });
  clock.Spend(0);
  clock.Spend(2000);
  clock.Spend(1000);
  EXPECT_EQ(seconds_told, (std::vector<int>{0, 2}));
  EXPECT_EQ(clock.Now().second, 3);
}

}  // namespace
