// What a DOS program sees of the PC: interrupts, memory, the heap and the text screen.
// The copier includes this header and nothing else of the PC: this folder holds it and the
// two headers it needs, and is all of the PC on the copier's include path.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/far_pointer.h"
#include "pc/registers.h"

namespace pc {

// Raises software interrupt `number` with the given registers, through the vector table.
void Intr(uint8_t number, Registers& regs);

// A host procedure that can sit in an interrupt vector.
using InterruptHandler = void (*)(Registers& regs);
// The far address at which the PC calls `handler` when an interrupt vector points there.
FarPtr HandlerAddress(InterruptHandler handler);

// Bytes and words of the address space.
uint8_t ReadByte(uint16_t segment, uint16_t offset);
void WriteByte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t ReadWord(uint16_t segment, uint16_t offset);
void WriteWord(uint16_t segment, uint16_t offset, uint16_t value);

// The heap in conventional memory. Allocate gives a far pointer with offset 0, or 0 when
// the block does not fit; Free takes the pointer and size it was given.
FarPtr Allocate(uint32_t bytes);
void Free(FarPtr block, uint32_t bytes);
uint32_t HeapFreeBytes();
// A block in the program's data segment, alive for the whole run (not taken from the heap).
FarPtr StaticData(uint16_t bytes);

// The text screen: columns 1..80, rows 1..25, written into video memory at B800:0000.
void GotoXY(int column, int row);
int CursorColumn();
int CursorRow();
void TextColour(uint8_t foreground);    // 0..15
void TextBackground(uint8_t background);  // 0..7
void WriteChar(uint8_t character);
void WriteText(std::string_view text);
void LineBreak();
void ClearScreen();
void Sound(uint16_t hertz);
void NoSound();
void Delay(uint32_t milliseconds);
// Blocking key read: the character, or 0 and then the scan code at the next call.
uint8_t ReadKey();
// A line typed with echo in the current colours, Backspace to correct, Enter to end.
std::string ReadLine(int max_length);

}  // namespace pc
