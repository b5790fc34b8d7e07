/*
 * Checks how the form of an image is chosen: for an existing file from its leading bytes and its
 * size, for a new disk from its path and a format name. Both are tables of cases in which a null
 * form means that none is found. The last test walks the table of forms itself and holds it
 * against the drivers libdsk lists.
 */
#include "pc/disk/image_forms.h"

#include <gtest/gtest.h>
#include <libdsk.h>

#include <set>
#include <string>

namespace {

// The size must be at least the length of start, because the copy writes into the vector without
// growing it; "IM" with size 2 just fits.
std::vector<uint8_t> Bytes(std::string_view start, size_t size) {
  std::vector<uint8_t> bytes(size, 0xE5);
  std::copy(start.begin(), start.end(), bytes.begin());
  return bytes;
}

TEST(ImageFormsTest, FileIsKnownBySignatureFirstThenByARawImagesSize) {
  struct Case {
    std::string_view start;
    size_t size;
    const char* form;  // null: no form
  } cases[] = {
      {"IMD 1.18: ", 1474560, "imd"},      // an ImageDisk file that happens to have a raw size
      {"IMD 1.18: ", 5000, "imd"},
      {"EXTENDED", 737280, "raw"},         // a raw image whose first sector says so
      {"EXTENDED CPC DSK", 5000, "edsk"},
      {"MV - CPCEMU", 5000, "dsk"},
      {std::string_view("TD\0", 3), 5000, "tele"},
      {std::string_view("td\0", 3), 5000, "tele"},
      {"", 368640, "raw"},
      {"", 1228800, "raw"},
      {"", 5000, nullptr},
      {"IM", 2, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Bytes(c.start, c.size);
    // The full size goes in as its own argument because the span holds no more than the leading
    // bytes. The min keeps first() within a file shorter than kFormSignatureBytes, where it would
    // be undefined.
    const pc::ImageForm* form = pc::FormOfFile(std::span(bytes).first(std::min(bytes.size(), pc::kFormSignatureBytes)),
                                               bytes.size());
    EXPECT_EQ(form ? std::string(form->name) : "none", c.form ? c.form : "none") << c.start << " " << c.size;
  }
}

TEST(ImageFormsTest, NewDiskTakesTheFormItsFormatOrExtensionNamesElseImageDisk) {
  const std::string forms = "; a new disk is made in imd, raw, edsk, dsk, ldbs, copyqm, tele or qrst";
  struct Case {
    const char* path;
    const char* format;
    const char* form;  // null: refused with `refusal`
    // Left empty for the accepted cases, which therefore also require that no error text is
    // written.
    std::string refusal = "";
  } cases[] = {
      {"copy.img", "", "raw"},
      {"COPY.IMA", "", "raw"},
      {"copy.vfd", "", "raw"},
      {"copy.flp", "", "raw"},
      {"copy.imd", "", "imd"},
      {"copy.td0", "", "tele"},
      {"copy.cqm", "", "copyqm"},
      {"copy.ldbs", "", "ldbs"},
      {"copy", "", "imd"},
      {"copy.bin", "", "imd"},
      {"dir.img/copy", "", "imd"},
      {"copy.dsk", "edsk", "edsk"},
      {"copy.dsk", "dsk", "dsk"},
      {"copy.img", "imd", "imd"},
      {"copy.dsk", "", nullptr, ".dsk is the extension of more than one form (edsk, dsk, apridisk)" + forms},
      {"copy.img", "apridisk", nullptr, "no new disk can be made in apridisk" + forms},
      {"copy.img", "vhd", nullptr, "no form is named vhd" + forms},
  };
  for (const Case& c : cases) {
    std::string error;
    const pc::ImageForm* form = pc::FormForNewDisk(c.path, c.format, &error);
    EXPECT_EQ(form ? form->name : "refused", c.form ? c.form : "refused") << c.path << " " << c.format;
    EXPECT_EQ(error, c.refusal) << c.path << " " << c.format;
  }
}

TEST(ImageFormsTest, EachFormHasItsOwnNameAndEachLibDskFormADriverOfThatName) {
  std::set<std::string_view> names;
  for (const pc::ImageForm& form : pc::ImageForms()) {
    EXPECT_TRUE(names.insert(form.name).second) << form.name;
    // Comparing addresses demands the table's own entry, not an equal copy.
    EXPECT_EQ(pc::FormNamed(form.name), &form);
    // A longer signature could not match, since the lookup above is handed no more than this many
    // bytes.
    for (std::string_view signature : form.signatures) EXPECT_LE(signature.size(), pc::kFormSignatureBytes);
    if (!form.libdsk_type) continue;
    bool known = false;
    // The index runs from 0 until a driver matches or libdsk reports an error, which marks the end
    // of its list.
    for (int i = 0; !known; ++i) {
      char* name = nullptr;
      if (dsk_type_enum(i, &name) != DSK_ERR_OK) break;
      known = name && form.libdsk_type == std::string(name);
    }
    EXPECT_TRUE(known) << form.libdsk_type;
  }
  EXPECT_EQ(pc::FormNamed("nonesuch"), nullptr);
}

}  // namespace
