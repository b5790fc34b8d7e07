/*
 * Decides what a path stands for and opens it accordingly. A path marked new gets an empty medium
 * after checks that a file could go there. Any other path is looked up on the host: a block device
 * goes to the host drive code, while a regular file is matched to an image form by its first bytes
 * and size and wrapped in an ImageMedium. Listed faults are parsed before the disk is opened and
 * laid around its medium afterwards. ReadImageFile shares the file steps but returns the content
 * itself, with no medium. A step that fails leaves its message in `*error` and returns nothing.
 */
#include "pc/disk/disk_opener.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pc/disk/host_drive.h"
#include "pc/disk/host_image_file.h"
#include "pc/disk/image_forms.h"
#include "pc/disk/image_medium.h"
#include "pc/disk/marginal_medium.h"
#include "pc/disk/raw_format.h"
#include "pc/host/printable.h"

namespace pc {

namespace {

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
  // Without a telling track, only the cylinder count is left: 250 kbps tracks on 40 cylinders give
  // true, on 80 false. The limit of 42 leaves room for a few tracks past the 40th. A disk with no
  // tracks counts as 3.5-inch.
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

std::optional<OpenedDisk> OpenBlank(const DiskSpec& disk, bool five_inch, std::string* error) {
  const std::string& path = disk.path;
  struct stat info {};
  // lstat does not follow links, so even a link that points nowhere counts as existing and is
  // refused.
  if (lstat(path.c_str(), &info) == 0) {
    *error = Quoted(path) + " already exists; \",new\" makes a new disk only where there is no file yet";
    return std::nullopt;
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ignored;
  // A bare file name has an empty parent, meaning the current directory, and needs no check. The
  // error_code overload keeps is_directory from throwing; a folder that cannot be examined counts
  // as missing.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ignored)) {
    *error = Quoted(path) + ": the folder does not exist";
    return std::nullopt;
  }
  // On failure `*error` holds only the reason; the path and the option's name are put around it
  // below.
  const ImageForm* form = FormForNewDisk(path, disk.format, error);
  if (!form) {
    *error = Quoted(path) + ": " + *error + " (,format=NAME)";
    return std::nullopt;
  }
  std::string why;
  // Asked now, so that a place that cannot take the file is told on opening and not at the first
  // save, when there is data to lose.
  if (!HostImageFile::CanSaveAt(path, &why)) {
    *error = Quoted(path) + " could not be made: " + why;
    return std::nullopt;
  }
  return Opened(std::make_unique<ImageMedium>(HostImageFile::ToMake(path), *form, ImageContent{}, five_inch), five_inch,
                false, "new blank disk, " + std::string(form->described));
}

// The file stays with its content because the content may still be on it (`on_file`), to be read
// later.
struct FormedFile {
  HostImageFile file;
  const ImageForm* form;
  ImageContent content;
  bool five_inch;  // as the content suggests
};

// An image file in the form its start (or, for a raw image, its size) tells.
std::optional<FormedFile> OpenFormedFile(const std::string& path, bool write_protected, std::string* error) {
  std::optional<HostImageFile> file = HostImageFile::Open(path, write_protected, error);
  if (!file) return std::nullopt;
  // A file shorter than the signature length is read only as far as it goes.
  std::vector<uint8_t> start(std::min(file->size(), kFormSignatureBytes));
  // With errno at zero the system reported no error, so the failed read is put down to a file that
  // changed.
  if (!file->ReadAt(0, start)) {
    *error = Quoted(path) + ": cannot be read: " + (errno ? std::strerror(errno) : "it changed while it was read");
    return std::nullopt;
  }
  const ImageForm* form = FormOfFile(start, file->size());
  if (!form) {
    *error = Quoted(path) + ": not a diskette image: it begins with no image form's signature, and its " +
             std::to_string(file->size()) + " bytes are no raw image's size, " + RawSizesText();
    return std::nullopt;
  }
  std::optional<ImageContent> content = form->open(*form, *file, error);
  if (!content) return std::nullopt;
  // A raw image's geometry states its kind; other forms are judged by their tracks. This has to
  // come before the content is moved out below.
  const bool five_inch = content->geometry ? content->geometry->five_inch : LooksFiveInch(content->disk);
  return FormedFile{std::move(*file), form, std::move(*content), five_inch};
}

std::optional<OpenedDisk> OpenImageFile(const DiskSpec& disk, std::optional<bool> five_inch, std::string* error) {
  std::optional<FormedFile> opened = OpenFormedFile(disk.path, disk.write_protected, error);
  if (!opened) return std::nullopt;
  // Tells only that the host refuses writing. Protection the user asked for is left out here, as
  // it stays in the DiskSpec and the drive combines the two.
  bool read_only = !disk.write_protected && !opened->file.writable();
  bool kind = five_inch.value_or(opened->five_inch);
  const ImageForm& form = *opened->form;
  return Opened(std::make_unique<ImageMedium>(std::move(opened->file), form, std::move(opened->content), kind), kind,
                read_only, std::string(form.described));
}

// What every path but an image file is refused with; nothing for a regular file.
std::optional<std::string> NotAFile(const std::string& path, const struct stat& info) {
  // Directories, pipes and character devices are refused. So is a block device when ReadImageFile
  // asks; OpenSound has taken those out beforehand.
  if (S_ISREG(info.st_mode)) return std::nullopt;
  return Quoted(path) + ": not a diskette image";
}

}  // namespace

std::string MissingDiskMessage(const std::string& path, bool offer_new) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ignored;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ignored)) return Quoted(path) + ": the folder does not exist";
  if (!offer_new || path.rfind("/dev/", 0) == 0) return Quoted(path) + " does not exist";
  // The path "a,b.img" is offered as "a,,b.img,new": the doubled comma belongs to the name, the
  // single one starts the option.
  return Quoted(path) + " does not exist (for a new blank disk there, give " + Quoted(AsDiskText(path) + ",new") + ")";
}

namespace {

// The disk as the path holds it, before any faults.
std::optional<OpenedDisk> OpenSound(const DiskSpec& disk, std::optional<bool> five_inch, std::string* error) {
  const std::string& path = disk.path;
  // Has to come before the stat below, which would refuse a path that does not exist yet.
  if (disk.new_disk) return OpenBlank(disk, five_inch.value_or(false), error);
  struct stat info {};
  // Follows links, so a link to an image or a device opens as its target.
  if (stat(path.c_str(), &info) != 0) {
    // ENOENT also covers a missing folder; MissingDiskMessage tells the two apart.
    if (errno == ENOENT)
      *error = MissingDiskMessage(path, true);
    else
      *error = Quoted(path) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // A drive of this machine: its kind is the drive's own.
  if (S_ISBLK(info.st_mode)) return OpenHostDrive(path, info, error);
  if (auto refusal = NotAFile(path, info)) {
    *error = *refusal;
    return std::nullopt;
  }
  return OpenImageFile(disk, five_inch, error);
}

}  // namespace

std::optional<OpenedDisk> OpenDisk(const DiskSpec& disk, std::optional<bool> five_inch, std::string* error) {
  if (disk.faults.empty()) return OpenSound(disk, five_inch, error);
  // The faults first: a list that cannot be used is told before the disk is touched.
  std::optional<DiskFaults> faults = ReadDiskFaults(disk.faults, error);
  if (!faults) return std::nullopt;
  std::optional<OpenedDisk> opened = OpenSound(disk, five_inch, error);
  if (!opened) return std::nullopt;
  // The faulty medium takes over the sound one, so the drive reaches the disk only through it.
  // Kind and read-only state stay as opened.
  opened->medium = std::make_unique<MarginalMedium>(std::move(opened->medium), std::move(*faults));
  opened->form += ", with the faults of " + Quoted(disk.faults);
  return opened;
}

std::optional<ImageFileContent> ReadImageFile(const std::string& path, std::string* error) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    *error = Quoted(path) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (auto refusal = NotAFile(path, info)) {
    *error = *refusal;
    return std::nullopt;
  }
  // Opened as write-protected, since the file is only read here.
  std::optional<FormedFile> opened = OpenFormedFile(path, true, error);
  if (!opened) return std::nullopt;
  ImageFileContent read{opened->form, std::move(opened->content.disk), opened->five_inch, opened->file.size()};
  // Content still on the file has to be fetched: the geometry gives an empty disk of the right
  // shape first, then Read fills its tracks. The geometry must be set whenever `on_file` is.
  if (opened->content.on_file) {
    read.disk = RawDisk(*opened->content.geometry);
    if (!opened->file.Read(RawFileTracks(read.disk), error)) return std::nullopt;
  }
  return read;
}

}  // namespace pc
