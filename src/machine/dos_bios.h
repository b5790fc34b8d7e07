// The thin layer between the copier and the machine: DOS file handles, the BIOS diskette
// call, absolute memory words and far pointers. Every checked call leaves LastStatus.
#pragma once
#include <cstdint>

#include "machine/pstring.h"
#include "pc/pc.h"

extern uint16_t LastStatus;

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
uint16_t PtrSegment(pc::FarPtr pointer);
uint16_t PtrOffset(pc::FarPtr pointer);
uint16_t GetLastStatus();

// Create/open return AX: the handle, or the DOS error code when LastStatus (carry) is 1.
uint16_t FileCreate(const PathString& name);
uint16_t FileOpen(const PathString& name);
// INT 21h 5Bh: as FileCreate, but DOS error 80 when a file of that name is there.
uint16_t FileCreateNew(const PathString& name);
// INT 21h 5Ah: a new file of a name DOS makes up, in the folder (which ends in a backslash);
// `made` gets the file's whole name. Result as FileCreate.
uint16_t FileCreateUnique(const PathString& folder, PathString& made);
// LastStatus := AX: bytes moved, or the DOS error code. A caller that asked for a whole
// record compares the count; one that reads on to the end of a file cannot tell an error
// code from a count, so both also say whether DOS carried the call out (false: carry set).
bool FileRead(uint16_t segment, uint16_t offset, uint16_t count, uint16_t handle);
bool FileWrite(uint16_t segment, uint16_t offset, uint16_t count, uint16_t handle);
void FileClose(uint16_t handle);
uint16_t FileDelete(const PathString& name);
// INT 21h 56h: the file gets a new name on its drive, which must not name a file yet.
// Result AX; LastStatus = carry, as for FileDelete.
uint16_t FileRename(const PathString& old_name, const PathString& new_name);
// Whether two names, in whatever form, name one file (DOS's true names agree); false when
// DOS finds no path for either. Leaves LastStatus as it was.
bool SameFile(const PathString& a, const PathString& b);
// INT 13h with these registers; LastStatus := AH.
void BiosDisk(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t es);
// 0 when the file can be created ('c': a new one is created and deleted again, one that is
// there is opened for writing and left as it was) or opened ('o'), else 1.
uint8_t FileTest(const PathString& name, char mode);

void ResetDosBiosState();
