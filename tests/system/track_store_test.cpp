// The track store: slot count, allocation, the placement of every track, the EMS window
// and the temp-file records.
#include "copy/track_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "app/exit_status.h"
#include "machine/dos_bios.h"
#include "machine/ems_access.h"
#include "pc/pc.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"
#include "shell/trackdup_main.h"

namespace {

using harness::PcHarness;
using Tier = TrackPlace::Tier;

// The values agree with whole division of the free bytes by 18500, less 6: 129500 gives 7 - 6 = 1,
// and 110999 gives 5 - 6 = -1. N is the last cylinder kept in memory, with two slots per cylinder,
// so a negative N means no slots. The cap of 24 stands for 50 slots.
TEST(LastMemoryCylinder, FollowsTheFreeMemoryWithinTheSlotTable) {
  struct Case {
    uint32_t free_bytes;
    int16_t n;
  };
  const Case cases[] = {
      {0, -6},       {110999, -1}, {111000, 0},  {129500, 1},   {554999, 23},
      {555000, 24},  {566000, 24}, {573500, 24},  // 25 by the division: 52 slots would not fit
      {1000000, 24},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeLastMemoryCylinder(c.free_bytes), c.n) << c.free_bytes;
}

TEST(AllocateTrackStore, TheLeastMemoryTheProgramAsksForHoldsBothTransferBuffers) {
  // One byte below this amount the second transfer buffer can no longer be had and its pointer
  // stays 0, which is what the loop tells apart. Neither amount leaves room for a slot.
  const uint32_t least = pc::Heap::BytesFor(LeastHeapBlocks());
  for (uint32_t free_memory : {least, least - 1}) {
    PcHarness h;
    h.setup().free_memory = free_memory;
    h.RunProgram([&](const std::vector<std::string>&) {
      ResetTrackStoreState();
      // Has to come before AllocateTrackStore, which sizes the slot table from LastMemoryCylinder,
      // and has to measure the heap while nothing of the store is taken from it.
      LastMemoryCylinder = ComputeLastMemoryCylinder(pc::HeapFreeBytes());
      AllocateTrackStore();
      return 0;
    });
    EXPECT_EQ(TrackStore.SlotCount, 0);
    EXPECT_EQ(TrackStore.TransferBuffers[1] != 0, free_memory == least) << free_memory;
  }
}

TEST(AllocateTrackStore, WithNoRoomForTheBuffersTheFirstReadStopsThePcInsteadOfOverwritingItsVectors) {
  // The script goes as far as the first read of the source disk, the moment when a buffer is first
  // used.
  PcHarness h({.script = "expect \"Start copy\"\nkey enter\nexpect \"Insert the source disk\"\nkey enter\n",
               .free_memory = 0});
  fixtures::WriteRawImage(h.CPath("a.img"), fixtures::Format::k1200K);
  h.setup().drive_a = {"a.img"};
  pc::RunResult result = h.Run({}, true);
  EXPECT_EQ(app::ExitStatusOf(result), 2);
  // A buffer that was not allocated is the far pointer 0000:0000, and the interrupt vector table
  // begins at that address. The run has to end in this fault before the track data lands there.
  EXPECT_NE(result.fault.find("would overwrite the interrupt vectors"), std::string::npos) << result.fault;
  EXPECT_EQ(h.pc().vectors().Get(0x13), pc::MakeFarPtr(0xF000, 0xEC59)) << "INT 13h still reaches the drives";
  EXPECT_EQ(PcHarness::ReadFile(h.CPath("TRDUP.CFG")), harness::DefaultConfigFile()) << "no settings written";
}

TEST(AllocateTrackStore, TakesTwoSlotsPerCylinderAndTwoTransferBuffersAndGivesThemBack) {
  // The amounts cover no slots (100000 gives N = -1), a middle size (300000 gives N = 10, 22
  // slots), the full table (566000 gives N = 24, 50 slots) and the largest heap.
  for (uint32_t free_memory : {100000u, 300000u, 566000u, pc::Heap::MaxFreeBytes()}) {
    SCOPED_TRACE(free_memory);
    PcHarness h;
    h.setup().free_memory = free_memory;
    int16_t n = 0;
    uint32_t before = 0, allocated = 0, after = 0;
    std::vector<pc::FarPtr> blocks;
    h.RunProgram([&](const std::vector<std::string>&) {
      ResetTrackStoreState();
      before = pc::HeapFreeBytes();
      n = LastMemoryCylinder = ComputeLastMemoryCylinder(before);
      AllocateTrackStore();
      allocated = pc::HeapFreeBytes();
      // Slots are numbered from 1. The pointers are copied before ReleaseTrackStore, so the checks
      // do not depend on what it leaves in the table.
      for (int slot = 1; slot <= TrackStore.SlotCount; ++slot) blocks.push_back(TrackStore.Slots[slot]);
      blocks.push_back(TrackStore.TransferBuffers[0]);
      blocks.push_back(TrackStore.TransferBuffers[1]);
      ReleaseTrackStore();
      after = pc::HeapFreeBytes();
      return 0;
    });
    int slots = n < 0 ? 0 : (n + 1) * 2;
    // Read after the release, so SlotCount has to keep its value through ReleaseTrackStore.
    EXPECT_EQ(TrackStore.SlotCount, slots);
    EXPECT_LE(slots, kSlotTableSize);
    ASSERT_EQ(blocks.size(), size_t(slots + 2));
    // In sorted order each block needs comparing with just the one before it to find an overlap.
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_NE(blocks[i], 0u) << "block " << i;
      EXPECT_EQ(pc::FarOffset(blocks[i]), 0) << "block " << i;
      if (i > 0) {
        // The offsets are 0, so the distance in bytes is the difference of the segments times 16.
        EXPECT_GE((pc::FarSegment(blocks[i]) - pc::FarSegment(blocks[i - 1])) * 16, kSlotBytes) << "overlap";
      }
    }
    // At least this much, not exactly: the heap may take more for a block than the bytes asked
    // for.
    EXPECT_GE(before - allocated, uint32_t(slots + 2) * kSlotBytes);
    EXPECT_EQ(after, before) << "everything is given back";
  }
}

// ---------------------------------------------------------------------------------------
// Placement

struct Spot {
  // Fields that do not belong to the tier keep fixed fillers, 0 or -1 for temp_record, so two
  // spots can be compared whole whatever their tier.
  Tier tier;
  int slot;                 // memory tier
  uint16_t window_offset;   // EMS tier
  uint16_t pages_left;      // EMS tier: the window shows logical pages pages_left-1 down to pages_left-4
  int temp_record;          // temp tier: 0-based record of the temp file
  pc::FarPtr buffer;
  auto tie() const { return std::tie(tier, slot, window_offset, pages_left, temp_record, buffer); }
  bool operator==(const Spot& other) const { return tie() == other.tie(); }
};
struct TrackSpot {
  int cylinder, side;
  Spot spot;
};

// Walks a range the way the phases do: one place per track, the window mapped before and
// advanced after each EMS-tier track.
std::vector<TrackSpot> Walk(int first, int last, int first_side, int last_side, uint16_t record_size) {
  std::vector<TrackSpot> spots;
  // Memory slots are handed out by this count, not by cylinder number. Left over from an earlier
  // walk, it would move the tracks of the next one.
  TrackStore.TrackCounter = 0;
  TrackStore.RecordSize = record_size;
  // Puts the window back at its first pages, so that a second walk meets the EMS tracks where the
  // first one left them.
  ResetEmsWindow();
  int temp_records = 0;
  for (int cylinder = first; cylinder <= last; ++cylinder) {
    for (int side = first_side; side <= last_side; ++side) {
      TrackPlace place = ChooseTrackPlace(static_cast<int16_t>(cylinder));
      if (place.tier == Tier::kEms) MapEmsWindow();
      // The buffer address is taken before AdvanceEmsWindow, which moves WindowOffset on to the
      // next record. The same holds for the offset and page count copied below.
      Spot spot{place.tier, 0, 0, 0, -1, PlaceBuffer(place, side)};
      if (place.tier == Tier::kMemory) spot.slot = place.slot;
      if (place.tier == Tier::kEms) {
        spot.window_offset = TrackStore.WindowOffset;
        spot.pages_left = TrackStore.PagesLeft;
        AdvanceEmsWindow(record_size);
      }
      // Temp records are numbered by their own count, so the first track that goes to the file is
      // record 0 whatever its cylinder.
      if (place.tier == Tier::kTempFile) spot.temp_record = temp_records++;
      spots.push_back({cylinder, side, spot});
    }
  }
  return spots;
}

// slot_or_record counts from 1 for a memory slot and from 0 for a temp record.
struct Expected {
  int cylinder, side;
  Tier tier;
  int slot_or_record = 0;       // slot (memory) or temp record
  uint16_t window_offset = 0;  // EMS
  uint16_t pages_left = 0;     // EMS
};

// The three track counts together must cover the range: 80 cylinders with two sides make 160
// tracks, as in 12 + 148. map_calls is the count of INT 67h function 44h for one walk, at four
// calls for each position of the window.
struct PlacementCase {
  const char* name;
  uint32_t free_memory;  // 210000 gives N = 5
  std::optional<uint16_t> ems_pages;
  int first, last, first_side, last_side;
  uint16_t record_size;
  int memory_tracks, ems_tracks, temp_tracks;
  uint64_t map_calls;
  std::vector<Expected> spots;
};

const std::vector<PlacementCase>& PlacementCases() {
  // N = 5 keeps cylinders 0 to 5. A range from cylinder 3 has three of them and fills slots 1 to
  // 3; one from cylinder 10 has none and leaves the slots empty. The window is 4 * 16384 = 65536
  // bytes: seven records of 9230 end at 64610 and an eighth would not fit. With 4615-byte records,
  // 14 fit; sliding by three pages takes 49152 off the offset, so the next begins at 15458 with 61
  // pages left. The 148 tracks need 14 window positions, hence 56 calls.
  static const std::vector<PlacementCase> cases = {
      {"N 5, Double, no EMS", 210000, std::nullopt, 0, 79, 0, 1, 9230, 12, 0, 148, 0,
       {{0, 0, Tier::kMemory, 1}, {0, 1, Tier::kMemory, 2}, {3, 1, Tier::kMemory, 8}, {5, 1, Tier::kMemory, 12},
        {6, 0, Tier::kTempFile, 0}, {6, 1, Tier::kTempFile, 1}, {79, 1, Tier::kTempFile, 147}}},
      {"N 5, Side 1", 210000, std::nullopt, 0, 79, 1, 1, 9230, 6, 0, 74, 0,
       {{0, 1, Tier::kMemory, 1}, {5, 1, Tier::kMemory, 6}, {6, 1, Tier::kTempFile, 0}}},
      {"N 5, from cylinder 3, Side 0", 210000, std::nullopt, 3, 79, 0, 0, 9230, 3, 0, 74, 0,
       {{3, 0, Tier::kMemory, 1}, {4, 0, Tier::kMemory, 2}, {5, 0, Tier::kMemory, 3}, {6, 0, Tier::kTempFile, 0}}},
      {"N 5, from cylinder 10", 210000, std::nullopt, 10, 79, 0, 1, 9230, 0, 0, 140, 0,
       {{10, 0, Tier::kTempFile, 0}}},
      // Seven 9230-byte records fill the window; the slide leaves one page, too few to go on.
      {"N 5, four EMS pages, 1.4M", 210000, 4, 0, 79, 0, 1, 9230, 12, 7, 141, 4,
       {{5, 1, Tier::kMemory, 12}, {6, 0, Tier::kEms, 0, 0, 4}, {6, 1, Tier::kEms, 0, 9230, 4},
        {9, 0, Tier::kEms, 0, 55380, 4}, {9, 1, Tier::kTempFile, 0}, {79, 1, Tier::kTempFile, 140}}},
      // Fourteen 4615-byte records, then the window slides by three pages and stays packed.
      {"N 5, 64 EMS pages, 720K", 210000, 64, 0, 79, 0, 1, 4615, 12, 148, 0, 56,
       {{12, 1, Tier::kEms, 0, 13 * 4615, 64},
        {13, 0, Tier::kEms, 0, 14 * 4615 - 49152, 61}}},
      {"N 24, range within memory", 566000, 64, 0, 20, 0, 1, 9230, 42, 0, 0, 0,
       {{0, 0, Tier::kMemory, 1}, {20, 1, Tier::kMemory, 42}}},
      {"N negative, EMS", 100000, 8, 0, 1, 0, 1, 7700, 0, 4, 0, 4,
       {{0, 0, Tier::kEms, 0, 0, 8}, {1, 1, Tier::kEms, 0, 3 * 7700, 8}}},
  };
  return cases;
}

TEST(ChooseTrackPlace, PlacesEveryTrackByTheRuleAndTheSecondWalkMeetsTheSamePlaces) {
  for (const PlacementCase& c : PlacementCases()) {
    SCOPED_TRACE(c.name);
    PcHarness h;
    h.setup().free_memory = c.free_memory;
    h.setup().ems_pages = c.ems_pages;
    std::vector<TrackSpot> first_walk, second_walk;
    uint64_t map_calls_first = 0;
    h.RunProgram([&](const std::vector<std::string>&) {
      ResetTrackStoreState();
      // Both states are reset and the slots allocated before EmsSetUp, so that the walks find the
      // two tiers ready.
      ResetEmsState();
      LastMemoryCylinder = ComputeLastMemoryCylinder(pc::HeapFreeBytes());
      AllocateTrackStore();
      EmsSetUp();
      first_walk = Walk(c.first, c.last, c.first_side, c.last_side, c.record_size);
      // The counter runs on through the whole program, so it has to be read before the second walk
      // adds its own calls.
      map_calls_first = h.pc().vectors().Count(0x67, 0x44);
      // Nothing is stored about where a track went. Reading it back depends on the same rule
      // giving the same place again, which this repeat stands for.
      second_walk = Walk(c.first, c.last, c.first_side, c.last_side, c.record_size);
      return 0;
    });
    int counts[3] = {0, 0, 0};
    // The tier's numeric value is the index, so the checks below depend on the enum order memory,
    // EMS, temp file.
    for (const TrackSpot& t : first_walk) ++counts[static_cast<int>(t.spot.tier)];
    EXPECT_EQ(counts[0], c.memory_tracks);
    EXPECT_EQ(counts[1], c.ems_tracks);
    EXPECT_EQ(counts[2], c.temp_tracks);
    EXPECT_EQ(map_calls_first, c.map_calls);
    for (const Expected& e : c.spots) {
      SCOPED_TRACE("cylinder " + std::to_string(e.cylinder) + " side " + std::to_string(e.side));
      auto found = std::find_if(first_walk.begin(), first_walk.end(),
                                [&](const TrackSpot& t) { return t.cylinder == e.cylinder && t.side == e.side; });
      // Stops the test here, since the iterator is dereferenced right after.
      ASSERT_NE(found, first_walk.end());
      const Spot& spot = found->spot;
      ASSERT_EQ(spot.tier, e.tier);
      switch (e.tier) {
        case Tier::kMemory:
          EXPECT_EQ(spot.slot, e.slot_or_record);
          EXPECT_EQ(spot.buffer, TrackStore.Slots[e.slot_or_record]);
          break;
        case Tier::kEms:
          EXPECT_EQ(spot.window_offset, e.window_offset);
          EXPECT_EQ(spot.pages_left, e.pages_left);
          EXPECT_EQ(spot.buffer, pc::MakeFarPtr(pc::kEmsFrameSegment, e.window_offset));
          break;
        case Tier::kTempFile:
          EXPECT_EQ(spot.temp_record, e.slot_or_record);
          // Tracks of the temp tier share two buffers, chosen by side, so both sides of a cylinder
          // can be held at once but the next cylinder reuses them.
          EXPECT_EQ(spot.buffer, TrackStore.TransferBuffers[e.side]);
          break;
      }
    }
    // N = 5 puts cylinder c side s of a whole double-sided range in slot 2c + s + 1.
    if (c.free_memory == 210000 && c.first == 0 && c.first_side == 0 && c.last_side == 1) {
      for (const TrackSpot& t : first_walk) {
        if (t.cylinder <= 5) {
          // Cylinder 3 side 1 gives 2 * 3 + 1 + 1 = 8, the first cylinder's sides taking slots 1
          // and 2.
          EXPECT_EQ(t.spot.slot, 2 * t.cylinder + t.side + 1);
        }
      }
    }
    // Equal lengths are needed before the loop uses one index for both walks.
    ASSERT_EQ(second_walk.size(), first_walk.size());
    for (size_t i = 0; i < first_walk.size(); ++i) {
      EXPECT_TRUE(second_walk[i].spot == first_walk[i].spot) << "track " << i << " moved";
    }
  }
}

// ---------------------------------------------------------------------------------------
// Temp-file records

TEST(TempRecords, MoveWholeRecordsThroughTheSideBuffersAndReportShortTransfers) {
  PcHarness h;
  h.setup().d_options = ",size=12";  // room for one 9230-byte record, not two
  // Each flag starts as the opposite of the expected result, so a step that did not run cannot
  // pass.
  bool first_written = false, second_written = true, read_back = false, read_past_end = true;
  bool same_bytes = false;
  uint32_t file_size = 0;
  h.RunProgram([&](const std::vector<std::string>&) {
    ResetTrackStoreState();
    // Set directly instead of computed from the heap: this test needs the transfer buffers, not a
    // particular number of slots.
    LastMemoryCylinder = 0;
    AllocateTrackStore();
    TrackStore.RecordSize = 9230;
    pc::FarPtr side1 = TrackStore.TransferBuffers[1];
    // The byte is i * 7 modulo 256, so i = 37 gives 259 - 256 = 3. Neighbouring bytes differ, and
    // data shifted by a few bytes would not match.
    for (uint16_t i = 0; i < 9230; ++i) pc::WriteByte(pc::FarSegment(side1), i, static_cast<uint8_t>(i * 7));
    PathString name = "D:\\TRACKDUP.TMP";
    uint16_t handle = FileCreate(name);
    first_written = WriteTempRecord(handle, 1);
    second_written = WriteTempRecord(handle, 1);
    FileClose(handle);
    // Clears the buffer, so that the bytes compared at the end must have come from the file and
    // are not left from the write.
    for (uint16_t i = 0; i < 9230; ++i) pc::WriteByte(pc::FarSegment(side1), i, 0);
    handle = FileOpen(name);
    read_back = ReadTempRecord(handle, 1);
    // Reads into the side-0 buffer on purpose. The part record left by the second write may land
    // there without touching the side-1 bytes that are compared below.
    read_past_end = ReadTempRecord(handle, 0);
    FileClose(handle);
    same_bytes = true;
    for (uint16_t i = 0; i < 9230; ++i) same_bytes &= pc::ReadByte(pc::FarSegment(side1), i) == static_cast<uint8_t>(i * 7);
    return 0;
  });
  file_size = static_cast<uint32_t>(PcHarness::ReadFile(h.DPath("TRACKDUP.TMP")).size());
  EXPECT_TRUE(first_written);
  EXPECT_FALSE(second_written) << "the full drive took only part of the record";
  // Two whole records would be 18460 bytes.
  EXPECT_LT(file_size, 2u * 9230u);
  EXPECT_TRUE(read_back);
  EXPECT_TRUE(same_bytes) << "the record came back into the side-1 buffer";
  EXPECT_FALSE(read_past_end) << "a part record is no record";
  // DOS function 40h writes and 3Fh reads. Two of each means one call per record, the short ones
  // included, with no second try for the missing bytes.
  EXPECT_EQ(h.pc().vectors().Count(0x21, 0x40), 2u);
  EXPECT_EQ(h.pc().vectors().Count(0x21, 0x3F), 2u);
}

}  // namespace
