/*
 * Carries out sector reads, sector writes and track formatting on a drive opened through LibDsk,
 * and reports each result as a BIOS status. Open makes the driver handle, which every request uses
 * and the destructor closes. No geometry is kept between requests: GeometryFor builds one each
 * time from the rate asked for and the kind of drive.
 */
#include "pc/disk/libdsk_medium.h"

#include <libdsk.h>

#include <vector>

#include "pc/host/printable.h"

namespace pc {

// Defined here so that the header needs no LibDsk types.
struct LibDskMedium::Handle {
  DSK_PDRIVER driver = nullptr;
};

namespace {

dsk_rate_t LibDskRate(DataRate rate) {
  switch (rate) {
    case DataRate::k500kbps: return RATE_HD;
    case DataRate::k300kbps: return RATE_DD;
    case DataRate::k250kbps: return RATE_SD;
  }
  // Reached only by a value outside the enumerators.
  return RATE_HD;
}

// LibDsk wants a whole geometry for every request; the PC's formats differ only in the
// sectors a track holds at the rate, and in the drive.
DSK_GEOMETRY GeometryFor(DataRate rate, bool five_inch) {
  DSK_GEOMETRY geometry{};
  // Only 500 kbps selects a high-density format; 300 and 250 kbps share the other one for each
  // drive size.
  dg_stdformat(&geometry, rate != DataRate::k500kbps ? (five_inch ? FMT_360K : FMT_720K)
                                                     : (five_inch ? FMT_1200K : FMT_1440K),
               nullptr, nullptr);
  // Set after the standard format, which brings a rate of its own. At 300 kbps in a 5.25-inch
  // drive, FMT_360K supplies the layout and RATE_DD replaces its rate.
  geometry.dg_datarate = LibDskRate(rate);
  return geometry;
}

}  // namespace

// Several LibDsk errors share one status, so the exact cause cannot be recovered from the result.
// Errors not listed count as a controller failure.
uint8_t StatusOfLibDskError(int error) {
  switch (error) {
    case DSK_ERR_OK: return disk_status::kOk;
    case DSK_ERR_NOADDR:
    case DSK_ERR_BADMEDIA: return disk_status::kAddressMarkNotFound;
    case DSK_ERR_RDONLY: return disk_status::kWriteProtected;
    case DSK_ERR_NODATA: return disk_status::kSectorNotFound;
    case DSK_ERR_DATAERR: return disk_status::kCrcError;
    case DSK_ERR_SEEKFAIL: return disk_status::kSeekFailed;
    case DSK_ERR_NOTRDY:
    case DSK_ERR_TIMEOUT:
    case DSK_ERR_CHANGED: return disk_status::kTimeOut;
    default: return disk_status::kControllerFailure;
  }
}

std::unique_ptr<LibDskMedium> LibDskMedium::Open(const std::string& path, const std::string& type,
                                                 bool five_inch, std::string* error) {
  auto handle = std::make_unique<Handle>();
  dsk_err_t result = dsk_open(&handle->driver, path.c_str(), type.c_str(), nullptr);
  if (result != DSK_ERR_OK) {
    *error = Quoted(path) + ": " + dsk_strerror(result);
    return nullptr;
  }
  // The constructor is private, so make_unique cannot call it.
  return std::unique_ptr<LibDskMedium>(new LibDskMedium(std::move(handle), five_inch));
}

LibDskMedium::LibDskMedium(std::unique_ptr<Handle> handle, bool five_inch)
    : handle_(std::move(handle)), five_inch_(five_inch) {}

LibDskMedium::~LibDskMedium() {
  if (handle_->driver) dsk_close(&handle_->driver);
}


uint8_t LibDskMedium::ReadSector(int cylinder, int head, uint8_t number, DataRate rate,
                                 std::span<uint8_t, kBiosSectorBytes> data) {
  DSK_GEOMETRY geometry = GeometryFor(rate, five_inch_);
  int deleted = 0;
  // Cylinder and head go in twice: where the head is to stand, and what the sector's ID must say.
  // A sector whose ID names another place is therefore not matched. The deleted mark is received
  // but not passed on.
  return StatusOfLibDskError(dsk_xread(handle_->driver, &geometry, data.data(), cylinder, head, cylinder,
                                       head, number, kBiosSectorBytes, &deleted));
}

uint8_t LibDskMedium::WriteSector(int cylinder, int head, uint8_t number, DataRate rate,
                                  std::span<const uint8_t, kBiosSectorBytes> data) {
  DSK_GEOMETRY geometry = GeometryFor(rate, five_inch_);
  return StatusOfLibDskError(dsk_xwrite(handle_->driver, &geometry, data.data(), cylinder, head, cylinder, head, number,
                             kBiosSectorBytes, 0));
}

uint8_t LibDskMedium::FormatTrack(int cylinder, int head, DataRate rate, std::span<const SectorAddress> sectors) {
  DSK_GEOMETRY geometry = GeometryFor(rate, five_inch_);
  // The driver takes as many entries from `fields` as dg_sectors says, so the standard format's
  // count must give way to the caller's: 8 addresses need 8 here, not 9.
  geometry.dg_sectors = static_cast<dsk_psect_t>(sectors.size());
  std::vector<DSK_FORMAT> fields;
  for (const auto& s : sectors)
    fields.push_back({s.cylinder, s.head, s.number, SectorBytes(s.size_code)});
  return StatusOfLibDskError(dsk_pformat(handle_->driver, &geometry, cylinder, head, fields.data(), kFormatFiller));
}

}  // namespace pc
