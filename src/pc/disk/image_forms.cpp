/*
 * Keeps a fixed table of image forms and answers from it which form a file has, how it is opened
 * and saved, and which form a new disk gets. Existing files are matched by content through
 * FormOfFile, new ones by format name or extension through FormForNewDisk. The chosen row's
 * function pointers then do the work: `open` fills an ImageContent, and `save` turns the disk back
 * into bytes or says why the form cannot hold it. Row order matters, because the first match wins
 * and ImageDiskForm takes row 0.
 */
#include "pc/disk/image_forms.h"

#include <algorithm>
#include <filesystem>

#include "pc/disk/imagedisk_format.h"
#include "pc/disk/libdsk_image.h"
#include "pc/host/printable.h"

namespace pc {

namespace {

// The buffer gets the size the file had when opened, and Read wants the file to end right there,
// so one that has since grown or shrunk fails instead of being parsed in part.
bool ReadWhole(HostImageFile& file, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->resize(file.size());
  return file.Read({*bytes}, error);
}

std::optional<ImageContent> OpenImageDisk(const ImageForm&, HostImageFile& file, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(file, &bytes, error)) return std::nullopt;
  std::optional<DiskImage> disk = ParseImd(bytes, error);
  // Only the parser's message lacks the file's name; a failed read has returned above with its
  // error as Read gave it.
  if (!disk) {
    *error = Quoted(file.path()) + ": " + *error;
    return std::nullopt;
  }
  return ImageContent{.disk = std::move(*disk)};
}

// Reads no bytes: the size alone gives the geometry, and `on_file` leaves the tracks to be fetched
// from the file later.
std::optional<ImageContent> OpenRaw(const ImageForm&, HostImageFile& file, std::string*) {
  return ImageContent{{}, RawGeometryForSize(file.size()), true};
}

// The driver the signature names, and no other: its failure is the answer.
std::optional<ImageContent> OpenWithLibDsk(const ImageForm& form, HostImageFile& file, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(file, &bytes, error)) return std::nullopt;
  std::optional<DiskImage> disk = ReadWithLibDsk(bytes, form.libdsk_type, error);
  if (!disk) {
    *error = Quoted(file.path()) + ": " + *error;
    return std::nullopt;
  }
  return ImageContent{.disk = std::move(*disk)};
}

std::optional<ImageBytes> SaveImageDisk(const ImageForm&, const DiskImage& disk, const std::optional<RawGeometry>&,
                                        std::string*) {
  return ImageBytes{.owned = SerializeImd(disk)};
}

// The pieces point into `disk`, so it must stay alive and unchanged until they have been written.
std::optional<ImageBytes> SaveRaw(const ImageForm&, const DiskImage& disk, const std::optional<RawGeometry>& geometry,
                                  std::string* why) {
  // ImageMedium::Save answers this refusal by saving the disk as ImageDisk beside the file.
  if (!geometry || !RawHoldsDisk(disk, *geometry)) {
    *why = "it now holds tracks that no raw image can (of another geometry than the rest)";
    return std::nullopt;
  }
  return ImageBytes{.pieces = RawFilePieces(disk, *geometry)};
}

std::optional<ImageBytes> SaveWithLibDsk(const ImageForm& form, const DiskImage& disk,
                                         const std::optional<RawGeometry>&, std::string* why) {
  std::optional<std::vector<uint8_t>> bytes = WriteWithLibDsk(disk, form.libdsk_type, why);
  if (!bytes) return std::nullopt;
  return ImageBytes{.owned = std::move(*bytes)};
}

std::optional<int> ImageDiskCylinders(std::span<const uint8_t> bytes) {
  std::string damage;
  std::optional<DiskImage> disk = ParseImd({bytes.begin(), bytes.end()}, &damage);
  if (!disk) return std::nullopt;
  return disk->CylinderCount();
}

// The size must be one that has a raw geometry, since the result is used unchecked.
// CylindersInFile meets this: Matches picks the raw row only for such a size.
std::optional<int> RawCylinders(std::span<const uint8_t> bytes) {
  return RawGeometryForSize(bytes.size())->cylinders;
}

// A form of LibDsk's: what its driver checks a file's start for (one form may have two
// spellings), read and written by the driver in a child process.
constexpr ImageForm LibDskForm(std::string_view name, std::string_view described,
                               std::array<std::string_view, 2> signatures, std::string_view extension,
                               const char* type, bool makes_new) {
  // The null `cylinders` makes CylindersInFile return nothing for these forms, as counting would
  // need the driver.
  return {name, described, signatures, {extension}, type, makes_new, false, OpenWithLibDsk, SaveWithLibDsk, nullptr};
}

// An ImageDisk file of a raw image's size is ImageDisk: its signature comes first.
constexpr ImageForm kForms[] = {
    {"imd", "ImageDisk image", {kImdSignature, {}}, {".imd"}, nullptr, true, false, OpenImageDisk, SaveImageDisk,
     ImageDiskCylinders},
    {"raw", "raw image", {}, {".img", ".ima", ".vfd", ".flp"}, nullptr, true, true, OpenRaw, SaveRaw, RawCylinders},
    LibDskForm("edsk", "edsk image (LibDsk)", {"EXTENDED", {}}, ".dsk", "edsk", true),
    LibDskForm("dsk", "dsk image (LibDsk)", {"MV - CPC", {}}, ".dsk", "dsk", true),
    LibDskForm("ldbs", "ldbs image (LibDsk)", {std::string_view("LBS\x01", 4), {}}, ".ldbs", "ldbs", true),
    // LibDsk's ApriDisk writer crashes on a PC disk: such a disk is only ever read.
    LibDskForm("apridisk", "apridisk image (LibDsk)", {"ACT Apricot disk image\x1a\x04", {}}, ".dsk", "apridisk",
               false),
    LibDskForm("copyqm", "copyqm image (LibDsk)", {"CQ\x14", {}}, ".cqm", "copyqm", true),
    LibDskForm("tele", "tele image (LibDsk)", {std::string_view("TD\0", 3), std::string_view("td\0", 3)}, ".td0",
               "tele", true),
    LibDskForm("qrst", "qrst image (LibDsk)", {"QRST", {}}, ".qrst", "qrst", true),
};

bool Matches(const ImageForm& form, std::string_view start, uint64_t size) {
  if (form.signatures[0].empty()) return RawGeometryForSize(size).has_value();  // known by size alone
  // An unused second signature is empty, and every text starts with an empty one, so it has to be
  // skipped or the row would match any file.
  return std::any_of(form.signatures.begin(), form.signatures.end(),
                     [&](std::string_view s) { return !s.empty() && start.starts_with(s); });
}

}  // namespace

std::span<const ImageForm> ImageForms() { return kForms; }

// Row 0 must stay the ImageDisk row.
const ImageForm& ImageDiskForm() { return kForms[0]; }

// The raw row stands before the LibDsk rows, so a file of a raw image's size is raw even if it
// begins with one of their signatures.
const ImageForm* FormOfFile(std::span<const uint8_t> start, uint64_t size) {
  const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  for (const ImageForm& form : kForms)
    if (Matches(form, text, size)) return &form;
  return nullptr;
}

std::string NewDiskFormsText() {
  std::vector<std::string_view> names;
  for (const ImageForm& form : kForms)
    if (form.makes_new) names.push_back(form.name);
  std::string text;
  // With the table as it is, this gives "imd, raw, edsk, dsk, ldbs, copyqm, tele or qrst".
  for (size_t i = 0; i < names.size(); ++i)
    text += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i]);
  return text;
}

const ImageForm* FormForNewDisk(const std::string& path, std::string_view format, std::string* error) {
  // A given format decides alone; the extension is not looked at, even when the two disagree.
  if (!format.empty()) {
    const ImageForm* form = FormNamed(format);
    if (form && form->makes_new) return form;
    *error = (form ? "no new disk can be made in " : "no form is named ") + std::string(format) +
             "; a new disk is made in " + NewDiskFormsText();
    return nullptr;
  }
  std::string extension = std::filesystem::path(path).extension().string();
  // The table's extensions are lower case, so "A.IMG" finds the raw row through ".img".
  std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
  std::vector<const ImageForm*> named;
  // Unused extension slots are empty strings, so a path without an extension would otherwise match
  // every row.
  for (const ImageForm& form : kForms)
    if (!extension.empty() && std::find(form.extensions.begin(), form.extensions.end(), extension) != form.extensions.end())
      named.push_back(&form);
  if (named.empty()) return &ImageDiskForm();
  // ".cqm" names copyqm alone and is accepted; ".dsk" names edsk, dsk and apridisk, so it falls
  // through to the error listing all three.
  if (named.size() == 1 && named.front()->makes_new) return named.front();
  std::string forms;
  for (const ImageForm* form : named) forms += (forms.empty() ? "" : ", ") + std::string(form->name);
  *error = extension + (named.size() > 1 ? " is the extension of more than one form (" + forms + ")"
                                         : " names a form no new disk can be made in (" + forms + ")") +
           "; a new disk is made in " + NewDiskFormsText();
  return nullptr;
}

// The match is exact and case-sensitive: "imd" is found, "IMD" is not.
const ImageForm* FormNamed(std::string_view name) {
  for (const ImageForm& form : kForms)
    if (form.name == name) return &form;
  return nullptr;
}

// `bytes` must be the whole file, because its length is taken as the file's size when the form is
// matched.
std::optional<int> CylindersInFile(std::span<const uint8_t> bytes) {
  const ImageForm* form = FormOfFile(bytes, bytes.size());
  if (!form || !form->cylinders) return std::nullopt;
  return form->cylinders(bytes);
}

}  // namespace pc
