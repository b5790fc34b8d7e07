#include "pc/disk/disk_opener.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pc/disk/host_image_file.h"
#include "pc/disk/image_medium.h"
#include "pc/disk/imagedisk_format.h"
#include "pc/disk/libdsk_image.h"
#include "pc/disk/libdsk_medium.h"
#include "pc/disk/raw_format.h"

namespace pc {

namespace {

bool HasRawExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
  return extension == ".img" || extension == ".ima";
}

// 300 kbps, 15-sector tracks and 40-cylinder double-density disks are 5.25-inch media.
bool LooksFiveInch(const DiskImage& disk) {
  bool any_high = false;
  for (const auto& [where, track] : disk.tracks) {
    if (track.rate == DataRate::k300kbps) return true;
    if (track.rate == DataRate::k500kbps) {
      any_high = true;
      if (track.sectors.size() == 15) return true;
    }
  }
  return !disk.tracks.empty() && !any_high && disk.CylinderCount() <= 42;
}

std::optional<OpenedDisk> Opened(std::unique_ptr<DiskMedium> medium, bool five_inch, bool read_only,
                                 std::string form) {
  return OpenedDisk{std::move(medium), five_inch, read_only, std::move(form)};
}

// How the path is written in a DISK text, commas doubled.
std::string AsDiskText(const std::string& path) {
  std::string text;
  for (char c : path) text += c == ',' ? std::string(",,") : std::string(1, c);
  return text;
}

std::optional<OpenedDisk> OpenBlank(const std::string& path, bool five_inch, std::string* error) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    *error = path + " already exists; \",new\" makes a new disk only where there is no file yet";
    return std::nullopt;
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ignored;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ignored)) {
    *error = path + ": folder does not exist";
    return std::nullopt;
  }
  ImageForm form = HasRawExtension(path) ? ImageForm::kRaw : ImageForm::kImageDisk;
  return Opened(std::make_unique<ImageMedium>(HostImageFile::ToMake(path), DiskImage{}, form, std::nullopt, five_inch),
                five_inch, false, "new blank disk");
}

}  // namespace

std::optional<OpenedDisk> OpenDisk(const DiskSpec& disk, std::optional<bool> five_inch, std::string* error) {
  const std::string& path = disk.path;
  if (disk.new_disk) return OpenBlank(path, five_inch.value_or(false), error);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT)
      *error = path + " does not exist (for a new blank disk there, give " + AsDiskText(path) + ",new)";
    else
      *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISBLK(info.st_mode)) {
    // A host floppy drive.
    bool kind = five_inch.value_or(false);
    auto medium = LibDskMedium::Open(path, "floppy", kind, error);
    if (!medium) return std::nullopt;
    return Opened(std::move(medium), kind, false, "floppy drive");
  }
  if (!S_ISREG(info.st_mode)) {
    *error = path + ": not a diskette image";
    return std::nullopt;
  }
  std::optional<HostImageFile> file = HostImageFile::Open(path, disk.write_protected, error);
  if (!file) return std::nullopt;
  bool read_only = !disk.write_protected && !file->writable();
  // A file of a raw image's size is read as the drive reaches its tracks, unless it is an
  // ImageDisk file that happens to have that size.
  std::optional<RawGeometry> geometry = RawGeometryForSize(file->size());
  std::vector<uint8_t> bytes(geometry ? kImdSignatureBytes : file->size());
  if (geometry && !file->ReadAt(0, bytes)) {
    *error = path + ": cannot be read: " + (errno ? std::strerror(errno) : "it changed while it was read");
    return std::nullopt;
  }
  if (geometry && !LooksLikeImd(bytes)) {
    bool kind = five_inch.value_or(geometry->five_inch);
    return Opened(std::make_unique<ImageMedium>(std::move(*file), *geometry, kind), kind, read_only, "raw image");
  }
  bytes.resize(file->size());
  if (!file->Read({bytes}, error)) return std::nullopt;

  if (LooksLikeImd(bytes)) {
    std::optional<DiskImage> image = ParseImd(bytes, error);
    if (!image) {
      *error = path + ": " + *error;
      return std::nullopt;
    }
    bool kind = five_inch.value_or(LooksFiveInch(*image));
    return Opened(std::make_unique<ImageMedium>(std::move(*file), std::move(*image), ImageForm::kImageDisk,
                                                std::nullopt, kind),
                  kind, read_only, "ImageDisk image");
  }
  if (const char* type = LibDskTypeOf(bytes)) {
    // The driver the signature names, and no other: its failure is the answer.
    std::optional<DiskImage> image = ReadWithLibDsk(path, type, error);
    if (!image) {
      *error = path + ": " + *error;
      return std::nullopt;
    }
    bool kind = five_inch.value_or(LooksFiveInch(*image));
    return Opened(std::make_unique<ImageMedium>(std::move(*file), std::move(*image), ImageForm::kLibDsk,
                                                std::nullopt, kind, type),
                  kind, read_only, std::string(type) + " image (LibDsk)");
  }
  *error = path + ": not a diskette image (" + std::to_string(bytes.size()) + " bytes)";
  return std::nullopt;
}

}  // namespace pc
