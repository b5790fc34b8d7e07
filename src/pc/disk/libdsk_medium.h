// A host floppy drive, reached request by request through LibDsk's floppy driver.
#pragma once
#include <memory>
#include <string>

#include "pc/disk/disk_medium.h"

namespace pc {

class LibDskMedium : public DiskMedium {
 public:
  // Nothing and a message when LibDsk cannot open it with the driver named `type`.
  static std::unique_ptr<LibDskMedium> Open(const std::string& path, const std::string& type,
                                            bool five_inch, std::string* error);
  ~LibDskMedium() override;

  uint8_t ReadSector(int cylinder, int head, uint8_t number, DataRate rate,
                     std::span<uint8_t, kBiosSectorBytes> data) override;
  uint8_t WriteSector(int cylinder, int head, uint8_t number, DataRate rate,
                      std::span<const uint8_t, kBiosSectorBytes> data) override;
  uint8_t FormatTrack(int cylinder, int head, DataRate rate,
                      std::span<const SectorAddress> sectors) override;
  // The drive writes what it is given at once: nothing waits to be saved.
  SaveOutcome Save(std::string*) override { return SaveOutcome::kSaved; }

 private:
  struct Handle;
  LibDskMedium(std::unique_ptr<Handle> handle, bool five_inch);
  std::unique_ptr<Handle> handle_;
  bool five_inch_;
};

// LibDsk's error numbers as BIOS diskette status codes.
uint8_t StatusOfLibDskError(int error);

}  // namespace pc
