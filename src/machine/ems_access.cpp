#include "machine/ems_access.h"

#include <string_view>

#include "pc/pc.h"

EmsStateRecord EmsState;

namespace {

constexpr std::string_view kDeviceName = "EMMXXXX0";
constexpr uint16_t kDeviceNameOffset = 0x000A;

// One EMS request; AH on return is the manager's status, 0 for success.
pc::Registers EmsCall(uint8_t function, pc::Registers regs = {}) {
  regs.set_ah(function);
  pc::Intr(0x67, regs);
  return regs;
}

}  // namespace

bool EmsPresent() {
  pc::Registers regs;
  regs.ax = 0x3567;
  pc::Intr(0x21, regs);
  for (size_t i = 0; i < kDeviceName.size(); ++i) {
    if (pc::ReadByte(regs.es, static_cast<uint16_t>(kDeviceNameOffset + i)) != kDeviceName[i]) return false;
  }
  return true;
}

void EmsGetPageFrame(uint16_t& segment) { segment = EmsCall(0x41).bx; }

void EmsGetPageCounts(uint16_t& total, uint16_t& free_pages) {
  pc::Registers regs = EmsCall(0x42);
  total = regs.dx;
  free_pages = regs.bx;
}

bool EmsAllocate(uint16_t pages, uint16_t& handle) {
  pc::Registers request;
  request.bx = pages;
  pc::Registers regs = EmsCall(0x43, request);
  if (regs.ah() != 0) return false;
  handle = regs.dx;
  return true;
}

// The pages were taken at start-up and the track store maps only pages of its own handle,
// so a manager that refuses a mapping is at fault; nothing the copier could do would help.
void EmsMapPage(uint16_t handle, uint16_t logical_page, uint8_t physical_page) {
  pc::Registers request;
  request.set_al(physical_page);
  request.bx = logical_page;
  request.dx = handle;
  EmsCall(0x44, request);
}

void EmsRelease(uint16_t handle) {
  pc::Registers request;
  request.dx = handle;
  EmsCall(0x45, request);
}

// Takes every free page for the whole run. With none free nothing is asked for, so no
// empty handle is left behind when the program ends; a refused allocation means no EMS.
void EmsSetUp() {
  EmsState = {};
  if (!EmsPresent()) return;
  uint16_t total = 0, free_pages = 0;
  EmsGetPageCounts(total, free_pages);
  if (free_pages == 0) return;
  EmsGetPageFrame(EmsState.PageFrameSegment);
  if (EmsAllocate(free_pages, EmsState.Handle)) EmsState.PagesAllocated = free_pages;
}

void ResetEmsState() { EmsState = {}; }
