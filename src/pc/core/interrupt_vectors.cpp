/*
 * Keeps the vector table as bytes in PC memory and, apart from it, a map from linear addresses to
 * host code; Raise joins them by reading the vector and looking up its address. Install fills
 * both, Set only the table and AddressOf only the map, so a program's handler runs once a vector
 * is set to the address AddressOf gave. A plain store into the table redirects an interrupt just
 * as Set does.
 */
#include "pc/core/interrupt_vectors.h"

#include "pc/core/wait_watch.h"

namespace pc {

namespace {
constexpr uint16_t kIretOffset = 0xFF53;
constexpr uint16_t kProgramCodeSegment = 0x1000;  // host procedures of the program
constexpr uint16_t kHandlerSpacing = 16;

constexpr int kVectors = 256;
constexpr uint32_t kVectorBytes = 4;

uint32_t VectorAddress(uint8_t number) { return number * kVectorBytes; }

std::string Hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}
std::string Address(FarPtr address) { return Hex(FarSegment(address), 4) + ":" + Hex(FarOffset(address), 4); }
}  // namespace

InterruptVectors::InterruptVectors(Memory& memory, WaitWatch& watch) : memory_(memory), watch_(watch) {
  // The counter is an int because a uint8_t would wrap before reaching 256 and never end the loop.
  for (int n = 0; n < kVectors; ++n) Install(static_cast<uint8_t>(n), MakeFarPtr(kRomSegment, kIretOffset), nullptr);
  // A program sets vectors with its own stores; a disk or file transfer never lands in the
  // table unless a buffer pointer went wrong (a failed allocation is 0000:0000).
  memory_.GuardBlockWrites(kVectors * kVectorBytes, [](uint32_t linear, size_t) {
    throw PcFault{"a disk or file transfer to " + Address(MakeFarPtr(0, static_cast<uint16_t>(linear))) +
                  " would overwrite the interrupt vectors"};
  });
}

FarPtr InterruptVectors::Get(uint8_t number) const {
  // The offset is the low word and the segment the high one: vector 21h has them at 0084h and
  // 0086h.
  return MakeFarPtr(memory_.Word(VectorAddress(number) + 2), memory_.Word(VectorAddress(number)));
}

void InterruptVectors::Set(uint8_t number, FarPtr address) {
  memory_.SetWord(VectorAddress(number), FarOffset(address));
  memory_.SetWord(VectorAddress(number) + 2, FarSegment(address));
}

void InterruptVectors::Install(uint8_t number, FarPtr entry, Service service) {
  Set(number, entry);
  // An empty service is not stored, since calling an empty std::function throws.
  if (service) code_[Memory::Linear(FarSegment(entry), FarOffset(entry))] = std::move(service);
}

void InterruptVectors::Raise(uint8_t number, Registers& regs) {
  watch_.NoteInterrupt(number);
  for (const auto& listener : listeners_) listener(number);
  // Counted before the service runs, as that may change AH; INT 21h with AH 3Dh counts under
  // 213Dh.
  ++counts_[static_cast<uint16_t>(number << 8 | regs.ah())];
  FarPtr entry = Get(number);
  // The linear address is the key, so 1000:0010 and 1001:0000 find the same code.
  auto code = code_.find(Memory::Linear(FarSegment(entry), FarOffset(entry)));
  if (code != code_.end()) return code->second(regs);
  // The ROM's IRET has no entry in the map and is known by its address alone.
  if (entry != MakeFarPtr(kRomSegment, kIretOffset))
    throw PcFault{"INT " + Hex(number, 2) + "h: its vector " + Address(entry) + " points at no code"};
}

FarPtr InterruptVectors::AddressOf(InterruptHandler handler) {
  auto known = program_handlers_.find(handler);
  if (known != program_handlers_.end()) return known->second;
  FarPtr address = MakeFarPtr(kProgramCodeSegment, next_handler_offset_);
  // Successive handlers get 1000:0000, 1000:0010 and so on, each a key of its own in the map.
  next_handler_offset_ = static_cast<uint16_t>(next_handler_offset_ + kHandlerSpacing);
  code_[Memory::Linear(kProgramCodeSegment, FarOffset(address))] = handler;
  program_handlers_[handler] = address;
  return address;
}

uint64_t InterruptVectors::Count(uint8_t number, uint8_t ah) const {
  auto found = counts_.find(static_cast<uint16_t>(number << 8 | ah));
  return found == counts_.end() ? 0 : found->second;
}

}  // namespace pc
