// The option setting table: every setting, the copy range and the memory figures.
#pragma once
#include <cstdint>

#include "machine/pstring.h"

extern uint16_t FreeMemoryK;

void DrawOptionTable();
// The type text of a DiskType code; any other code leaves the destination as it was.
void DiskTypeName(uint8_t code, TypeString& destination);

void ResetOptionTableState();
