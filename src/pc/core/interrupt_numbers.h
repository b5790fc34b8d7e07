// The interrupts the PC serves and the functions (AH) each one serves: every number a
// service, its callers and the request log share, in one place below them all.
#pragma once
#include <cstdint>

namespace pc {

namespace vector {
constexpr uint8_t kVideo = 0x10;
constexpr uint8_t kDiskette = 0x13;
constexpr uint8_t kKeyboard = 0x16;
constexpr uint8_t kCtrlBreak = 0x1B;
constexpr uint8_t kDos = 0x21;
constexpr uint8_t kEms = 0x67;
}  // namespace vector

// Video.
namespace int10 {
constexpr uint8_t kSetCursorShape = 0x01;  // CH: start line, CL: end line
}  // namespace int10

// Diskette drives.
namespace int13 {
constexpr uint8_t kResetDisks = 0x00;
constexpr uint8_t kReadSectors = 0x02;
constexpr uint8_t kWriteSectors = 0x03;
constexpr uint8_t kVerifySectors = 0x04;
constexpr uint8_t kFormatTrack = 0x05;
constexpr uint8_t kSetDasdType = 0x17;  // AL: the disk and drive pair a format is for
}  // namespace int13

// Keyboard.
namespace int16 {
constexpr uint8_t kReadKey = 0x00;  // waits; AH: scan code, AL: character
constexpr uint8_t kPeekKey = 0x01;  // zero flag set when no key waits, else AX as 00h gives it
}  // namespace int16

// DOS.
namespace int21 {
constexpr uint8_t kSetVector = 0x25;  // AL: the vector, DS:DX: the address
constexpr uint8_t kGetTime = 0x2C;    // CH:CL hours and minutes, DH:DL seconds and hundredths
constexpr uint8_t kGetVector = 0x35;  // AL: the vector; ES:BX: its address
constexpr uint8_t kCreateFile = 0x3C;
constexpr uint8_t kOpenFile = 0x3D;
constexpr uint8_t kCloseFile = 0x3E;
constexpr uint8_t kReadFile = 0x3F;
constexpr uint8_t kWriteFile = 0x40;
constexpr uint8_t kDeleteFile = 0x41;
constexpr uint8_t kRenameFile = 0x56;  // DS:DX: the file, ES:DI: its new name
constexpr uint8_t kCreateUniqueFile = 0x5A;  // DS:DX: a folder ending in '\', the name made is added to it
constexpr uint8_t kCreateNewFile = 0x5B;     // as 3Ch, but error 80 when the file exists
constexpr uint8_t kTrueName = 0x60;    // DS:SI: a name, ES:DI: the buffer for its true name
}  // namespace int21

// EMS manager.
namespace int67 {
constexpr uint8_t kGetPageFrame = 0x41;
constexpr uint8_t kGetPageCounts = 0x42;
constexpr uint8_t kAllocatePages = 0x43;
constexpr uint8_t kMapPage = 0x44;
constexpr uint8_t kReleasePages = 0x45;
}  // namespace int67

}  // namespace pc
