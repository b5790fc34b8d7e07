// What the copier and the command around it must agree on, written once: the lines of the
// settings file, the image file's header and its type codes, and the texts on screen that
// a job waits for. Constants only, so both sides can include it.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace copier_contract {

// The settings file the copier reads at start and writes on leaving, in its current folder.
inline constexpr std::string_view kConfigName = "TRDUP.CFG";

// Its lines, in the order they stand in the file, each ended by CR LF.
enum ConfigLine : int {
  kSourceDriveLine,  // 'A', 'B' or 'F' for an image file
  kTargetDriveLine,
  kSourceTypeLine,   // "360K", "720K", "1.2M", "1.4M" ("Auto" for a source)
  kTargetTypeLine,
  kVerifyLine,       // "Disable" or "Enable " with its trailing blank
  kSidesLine,        // "Double", "Side 0" or "Side 1"
  kTempPathLine,
  kSourceFileLine,   // the DOS names of the image files
  kTargetFileLine,
  kStartTrackLine,   // two digits
  kEndTrackLine,
  kConfigLines       // how many there are
};

// The image file (the target "File"): a header, then a record for each track of the whole
// disk, cylinder by cylinder and side 0 before side 1.
inline constexpr uint16_t kTdHeaderBytes = 200;
inline constexpr std::string_view kTdMagic = "TD";  // its first two bytes
inline constexpr uint16_t kTdTypeOffset = 2;        // the disk type's code
inline constexpr uint16_t kTdMapOffset = 3;         // the track map: a byte per cylinder and side
inline constexpr int kTdMapCylinders = 82;

// The four disk types, by their code (from 1) in the image header and in the order a type
// text is looked up.
struct DiskTypeFacts {
  std::string_view name;
  uint8_t code;
  uint8_t sectors;       // 512-byte sectors per track
  uint16_t record_size;  // the bytes of a track's record in the image and the temp file
  uint8_t dasd_type;     // AL of INT 13h 17h
  int16_t last_cylinder; // of a whole disk
};
inline constexpr std::array<DiskTypeFacts, 4> kDiskTypes = {{
    {"1.2M", 1, 15, 7700, 3, 79},
    {"1.4M", 2, 18, 9230, 3, 79},
    {"360K", 3, 9, 4615, 2, 39},
    {"720K", 4, 9, 4615, 2, 79},
}};

// On screen exactly when the copier waits at its menu with Copy chosen.
inline constexpr std::string_view kMenuAtCopy = "Start copy";
// What Esc at the menu asks; Esc again leaves to DOS.
inline constexpr std::string_view kLeavePrompt = "Press <Esc> to DOS , <Enter> to menu.";
inline constexpr std::string_view kInsertSource = "Insert the source disk and press a key";
inline constexpr std::string_view kInsertTarget = "Insert the target disk and press a key";
// How the messages that stop a copy end: a key back to the menu.
inline constexpr std::string_view kKeyToMenu = " Press a key to menu.";

}  // namespace copier_contract
