// What the tests know of the copier's files and screens: TRDUP.CFG as the settings a run
// starts from, where the track map shows a track, the screen's colours, and a prompt
// answered in a script.
#pragma once
#include <cstdint>
#include <string>

#include "app/jobs/config_file.h"
#include "shell/copier_contract.h"
#include "support/pc_harness.h"

namespace harness {

// The settings of TRDUP.CFG, written by the command's one writer; every field starts at
// the program's own default.
using StartSettings = app::jobs::CopierSettings;

// The configuration file as the program writes it with every setting at its default.
std::string DefaultConfigFile();

// The prompts a script waits for, as the copier and the jobs share them.
namespace prompt = copier_contract;

// Script lines that wait for `prompt` on the screen and answer it with Enter.
std::string Answer(const std::string& prompt);

// The screen cell of a track in the map: two cylinders a column from column 15, and for
// each pair the rows 9 and 10 (even cylinder, sides 0 and 1) and 11 and 12 (odd).
struct ScreenCell {
  int column, row;
};
constexpr ScreenCell TrackCell(int cylinder, int side) {
  return {15 + cylinder / 2, 9 + 2 * (cylinder % 2) + side};
}
std::string TrackSymbol(const PcHarness& h, int cylinder, int side);  // as UTF-8
uint8_t TrackColour(const PcHarness& h, int cylinder, int side);
// The symbols of the map's four rows (rows 9..12, or 8..11 on a terminal of 24 rows;
// between the frame's bars) in a screen as text, one row a line: a terminal's capture or a
// dump file.
std::string TrackMapCells(const std::string& screen);

// Text attributes of the copier's screen: the work area on light grey, the menu and
// dialogs on blue and cyan.
namespace attribute {
constexpr uint8_t kBlackOnGrey = 0x70, kBlueOnGrey = 0x71, kRedOnGrey = 0x74, kLightBlueOnGrey = 0x79,
                  kYellowOnGrey = 0x7E;
constexpr uint8_t kWhiteOnBlue = 0x1F, kBlackOnCyan = 0x30, kWhiteOnCyan = 0x3F;
}  // namespace attribute

}  // namespace harness
