// The interrupt vector table at 0000:0000 and the PC's own code that vectors point to.
// Each service installs its entry here; raising an interrupt calls whatever code the
// vector points at, so a program that changes a vector (INT 21h 25h) gets what it asked for.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/core/interrupt_numbers.h"
#include "pc/core/memory.h"
#include "pc/pc.h"
#include "pc/registers.h"

namespace pc {

// Where the PC's own handlers live: the BIOS ROM.
constexpr uint16_t kRomSegment = 0xF000;

class WaitWatch;

// Stops the program when it breaks the PC under it (exit status 2): an interrupt whose
// vector points at no code, or a disk or file transfer into the vector table.
struct PcFault {
  std::string why;
};

class InterruptVectors {
 public:
  using Service = std::function<void(Registers&)>;

  // Every vector starts pointing at an IRET in the ROM: raising it does nothing. A block
  // write into the table (a device's transfer) is a PcFault.
  InterruptVectors(Memory& memory, WaitWatch& watch);

  // Points vector `number` at `entry` and serves calls there with `service`.
  void Install(uint8_t number, FarPtr entry, Service service);
  // What vector `number` holds; setting it does not install code.
  FarPtr Get(uint8_t number) const;
  void Set(uint8_t number, FarPtr address);
  // Calls the code that vector `number` points at; nothing for the ROM's IRET, and a
  // PcFault when the vector points anywhere else.
  void Raise(uint8_t number, Registers& regs);
  // The far address at which `handler` runs when a vector points there; the same
  // handler keeps its address.
  FarPtr AddressOf(InterruptHandler handler);
  // Calls `listener` with the number of every interrupt raised, before it is served.
  void OnEveryInterrupt(std::function<void(uint8_t number)> listener) { listeners_.push_back(std::move(listener)); }
  // How often INT number was raised with this AH.
  uint64_t Count(uint8_t number, uint8_t ah) const;

 private:
  Memory& memory_;
  WaitWatch& watch_;
  std::map<uint32_t, Service> code_;  // by linear address
  std::map<InterruptHandler, FarPtr> program_handlers_;
  uint16_t next_handler_offset_ = 0;
  std::map<uint16_t, uint64_t> counts_;  // by number << 8 | AH
  std::vector<std::function<void(uint8_t)>> listeners_;
};

}  // namespace pc
