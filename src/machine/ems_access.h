// Expanded memory: all free pages taken at start-up, mapped on request, given back at exit.
#pragma once
#include <cstdint>

struct EmsStateRecord {
  uint16_t PagesAllocated = 0;  // 0: expanded memory is not used
  uint16_t Handle = 0;
  uint16_t PageFrameSegment = 0;
};
extern EmsStateRecord EmsState;

bool EmsPresent();
void EmsGetPageFrame(uint16_t& segment);
void EmsGetPageCounts(uint16_t& total, uint16_t& free_pages);
// False when the manager refuses the pages (the handle is then left as it was).
bool EmsAllocate(uint16_t pages, uint16_t& handle);
void EmsMapPage(uint16_t handle, uint16_t logical_page, uint8_t physical_page);
void EmsRelease(uint16_t handle);
void EmsSetUp();

void ResetEmsState();
