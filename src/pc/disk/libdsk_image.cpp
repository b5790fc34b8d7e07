#include "pc/disk/libdsk_image.h"

#include <libdsk.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pc/disk/imagedisk_format.h"
#include "pc/host/child_process.h"
#include "pc/host/temp_folder.h"

namespace pc {

namespace {

constexpr int kMostCylinders = 86;  // as far as a drive's head goes
constexpr std::chrono::milliseconds kPatience{5000};  // a driver caught in a loop is given up on

// LibDsk's words for a failure to read a file. A driver that meets the end of the file early
// calls it a system error and leaves errno as it found it, mostly ENOENT from the settings
// files (libdskrc) LibDsk looked for: for a file that is open and read that is no reason.
std::string ReadFailure(dsk_err_t result) {
  if (result == DSK_ERR_SYSERR && (errno == 0 || errno == ENOENT))
    return "the driver could not read from the file what it needs (it ends too soon or is damaged)";
  return dsk_strerror(result);
}

DataRate RateOf(dsk_rate_t rate) {
  switch (rate) {
    case RATE_DD: return DataRate::k300kbps;
    case RATE_SD: return DataRate::k250kbps;
    case RATE_ED: return DataRate::k1000kbps;
    default: return DataRate::k500kbps;
  }
}

dsk_rate_t LibDskRate(DataRate rate) {
  switch (rate) {
    case DataRate::k300kbps: return RATE_DD;
    case DataRate::k250kbps: return RATE_SD;
    case DataRate::k1000kbps: return RATE_ED;
    default: return RATE_HD;
  }
}

// In the child: the file's bytes in a file of the child's own, for the driver to open. A
// driver opens its file for writing and may rewrite part of it when closed (LDBS its
// directory): the user's file is only ever read, and a save tells a change on the host by it.
std::optional<std::string> PrivateCopy(std::span<const uint8_t> bytes, std::string* why) {
  int fd = memfd_create("libdsk-disk", 0);
  bool written = fd >= 0;
  for (size_t done = 0; written && done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  if (!written) {
    *why = std::string("cannot give LibDsk a copy of the file: ") + std::strerror(errno);
    return std::nullopt;
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

// In the child: every track the driver finds, with its sectors as their IDs name them.
bool ReadTracks(std::span<const uint8_t> bytes, const char* type, std::vector<uint8_t>* imd, std::string* why) {
  std::optional<std::string> path = PrivateCopy(bytes, why);
  if (!path) return false;
  DSK_PDRIVER driver = nullptr;
  errno = 0;
  dsk_err_t result = dsk_open(&driver, path->c_str(), type, nullptr);
  if (result != DSK_ERR_OK) {
    *why = std::string("LibDsk's ") + type + " driver cannot read it: " + ReadFailure(result);
    return false;
  }
  DSK_GEOMETRY geometry{};
  result = dsk_getgeom(driver, &geometry);
  if (result != DSK_ERR_OK) {
    *why = std::string("LibDsk's ") + type + " driver finds no geometry in it: " + ReadFailure(result);
    dsk_close(&driver);
    return false;
  }
  DiskImage disk;
  for (dsk_pcyl_t c = 0; c < std::min<dsk_pcyl_t>(geometry.dg_cylinders, kMostCylinders); ++c) {
    for (dsk_phead_t h = 0; h < std::min<dsk_phead_t>(geometry.dg_heads, 2); ++h) {
      dsk_psect_t count = 0;
      DSK_FORMAT* ids = nullptr;
      if (dsk_ptrackids(driver, &geometry, c, h, &count, &ids) != DSK_ERR_OK || count == 0) {
        dsk_free(ids);
        continue;  // unformatted
      }
      DiskTrack& track = disk.tracks[{static_cast<int>(c), static_cast<int>(h)}];
      track.rate = RateOf(geometry.dg_datarate);
      track.frequency_modulation = (geometry.dg_fm & RECMODE_MASK) == RECMODE_FM;
      for (dsk_psect_t i = 0; i < count; ++i) {
        const DSK_FORMAT& id = ids[i];
        DiskSector sector;
        sector.cylinder = static_cast<uint8_t>(id.fmt_cylinder);
        sector.head = static_cast<uint8_t>(id.fmt_head);
        sector.number = static_cast<uint8_t>(id.fmt_sector);
        sector.size_code = std::min<uint8_t>(dsk_get_psh(id.fmt_secsize), 6);
        std::span<uint8_t> data = track.AddSector(sector);
        int deleted = 0;
        result = dsk_xread(driver, &geometry, data.data(), c, h, id.fmt_cylinder, id.fmt_head, id.fmt_sector,
                           data.size(), &deleted);
        DiskSector& added = track.sectors.back();
        added.readable = result == DSK_ERR_OK || result == DSK_ERR_DATAERR;
        added.crc_error = result == DSK_ERR_DATAERR;
        added.deleted = deleted != 0;
      }
      dsk_free(ids);
    }
  }
  dsk_close(&driver);
  *imd = SerializeImd(disk);
  return true;
}

// In the child: the disk laid down track by track in a new file of the driver's format, in
// the folder given.
bool WriteTracks(const DiskImage& disk, const char* type, const std::string& folder, std::vector<uint8_t>* bytes,
                 std::string* why) {
  const std::string path = folder + "/disk";
  DSK_PDRIVER driver = nullptr;
  dsk_err_t result = dsk_creat(&driver, path.c_str(), type, nullptr);
  for (const auto& [where, track] : disk.tracks) {
    if (result != DSK_ERR_OK || track.sectors.empty()) continue;
    DSK_GEOMETRY geometry{};
    geometry.dg_cylinders = static_cast<dsk_pcyl_t>(disk.CylinderCount());
    geometry.dg_heads = 2;
    geometry.dg_sectors = static_cast<dsk_psect_t>(track.sectors.size());
    geometry.dg_secbase = track.sectors.front().number;
    geometry.dg_secsize = SectorBytes(track.sectors.front().size_code);
    geometry.dg_datarate = LibDskRate(track.rate);
    geometry.dg_fm = track.frequency_modulation ? RECMODE_FM : RECMODE_MFM;
    geometry.dg_rwgap = 0x2A;
    geometry.dg_fmtgap = 0x52;
    std::vector<DSK_FORMAT> fields;
    for (const DiskSector& s : track.sectors) fields.push_back({s.cylinder, s.head, s.number, SectorBytes(s.size_code)});
    result = dsk_pformat(driver, &geometry, where.cylinder, where.head, fields.data(), 0xE5);
    for (size_t i = 0; i < track.sectors.size(); ++i) {
      const DiskSector& s = track.sectors[i];
      if (result != DSK_ERR_OK || !s.readable) continue;
      std::span<const uint8_t> data = track.SectorData(i);
      result = dsk_xwrite(driver, &geometry, data.data(), where.cylinder, where.head, s.cylinder, s.head, s.number,
                          data.size(), s.deleted ? 1 : 0);
    }
  }
  dsk_err_t closed = driver ? dsk_close(&driver) : DSK_ERR_OK;
  if (result == DSK_ERR_OK) result = closed;
  if (result == DSK_ERR_OK) {
    std::ifstream in(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    *why = std::string("LibDsk's ") + type + " driver cannot write it: " + dsk_strerror(result);
  }
  return result == DSK_ERR_OK;
}

}  // namespace

std::optional<DiskImage> ReadWithLibDsk(std::span<const uint8_t> bytes, const char* type, std::string* error) {
  std::optional<std::vector<uint8_t>> imd = RunInChild(
      [&](std::vector<uint8_t>* out, std::string* why) { return ReadTracks(bytes, type, out, why); }, "LibDsk",
      kPatience, error);
  if (!imd) return std::nullopt;
  return ParseImd(*imd, error);
}

// The folder is the PC's to make and to remove, so that a driver that crashes leaves nothing.
std::optional<std::vector<uint8_t>> WriteWithLibDsk(const DiskImage& disk, const char* type, std::string* error) {
  std::optional<std::string> folder = MakeTempFolder("trackdup-libdsk-", error);
  if (!folder) {
    *error = "cannot make a file for LibDsk to write: " + *error;
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> bytes = RunInChild(
      [&](std::vector<uint8_t>* out, std::string* why) { return WriteTracks(disk, type, *folder, out, why); }, "LibDsk",
      kPatience, error);
  std::error_code ignored;
  std::filesystem::remove_all(*folder, ignored);
  return bytes;
}

}  // namespace pc
