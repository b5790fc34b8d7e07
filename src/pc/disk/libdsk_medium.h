// A disk reached request by request through LibDsk: a host floppy drive, or an image
// format that LibDsk knows and this PC does not read itself. LibDsk saves on close.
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
  // LibDsk writes its images back when they are closed: a save closes and opens again.
  SaveOutcome Save(std::string* message) override;

 private:
  struct Handle;
  LibDskMedium(std::unique_ptr<Handle> handle, std::string path, std::string type, bool five_inch);
  uint8_t Changing(int result);  // the status of a write or format, noting the change
  std::unique_ptr<Handle> handle_;
  std::string path_, type_;
  bool five_inch_;
  bool changed_ = false;
};

// LibDsk's error numbers as BIOS diskette status codes.
uint8_t StatusOfLibDskError(int error);

}  // namespace pc
