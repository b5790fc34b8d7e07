/*
 * Renders a finished CompareResult either as lines of text or as one JSON object, without reading
 * any sector. Both writers follow the disk pointers `a` and `b` unchecked, so these must be set
 * and the disks still alive. Both take their total from Differences(), which leaves out sectors
 * unreadable on both disks, while the lists beside it include them.
 */
#include "app/disk_tools/compare_output.h"

#include "pc/host/printable.h"

namespace app::disk_tools {

namespace {

std::string Sectors(size_t count) { return std::to_string(count) + (count == 1 ? " sector" : " sectors"); }

// "  only on B: 18 sectors, the first 10: 5/1/1, 5/1/2, ..." or nothing for none.
std::string ListLine(const std::string& what, const std::vector<SectorPlace>& places) {
  // An empty list gives an empty string, not a line saying none, so CompareText can join all six
  // lists without testing each.
  if (places.empty()) return "";
  std::string line = "  " + what + ": " + Sectors(places.size());
  // Exactly 10 places are listed in full with a plain colon; 11 give "11 sectors, the first 10: "
  // and the last one is left out.
  line += places.size() > kListedSectors ? ", the first " + std::to_string(kListedSectors) + ": " : ": ";
  for (size_t i = 0; i < places.size() && i < kListedSectors; ++i) line += (i ? ", " : "") + PlaceText(places[i]);
  return line + "\n";
}

std::string DiskLine(const std::string& letter, const std::string& name, const ComparedDisk& disk) {
  return letter + ": " + pc::Printable(name) + ": " + disk.form() + ", " + FormatText(disk) + "\n";
}

void WriteDisk(JsonWriter& json, const std::string& name, const ComparedDisk& disk) {
  json.BeginObject(JsonWriter::Layout::kOneLine);
  json.Key("disk").String(name);
  json.Key("form").String(disk.form());
  json.Key("kind").String(disk.five_inch() ? "5.25-inch" : "3.5-inch");
  json.Key("type");
  // Null marks a shape that has no type name, so a consumer of the JSON need not treat ""
  // specially.
  if (disk.type().empty()) json.Null();
  else json.String(disk.type());
  json.Key("cylinders").Number(disk.shape().cylinders);
  json.Key("sides").Number(disk.shape().heads);
  json.Key("sectors").Number(disk.shape().sectors);
  json.EndObject();
}

// Each place becomes an inner array, so 5/1/2 is [5, 1, 2]. Unlike the text, the JSON lists every
// place, with no cap at kListedSectors.
void WritePlaces(JsonWriter& json, const char* key, const std::vector<SectorPlace>& places) {
  json.Key(key).BeginArray(JsonWriter::Layout::kOneLine);
  for (const SectorPlace& place : places)
    json.BeginArray(JsonWriter::Layout::kOneLine).Number(place.cylinder).Number(place.head).Number(place.sector).EndArray();
  json.EndArray();
}

}  // namespace

std::string CompareText(const CompareResult& result) {
  const DiskComparison& c = result.comparison;
  std::string text = DiskLine("A", result.name_a, *result.a) + DiskLine("B", result.name_b, *result.b);
  // Must come before the count: with a format difference no sector was compared, so the lists are
  // empty and the text would go on to call the disks the same.
  if (!c.format_difference.empty()) return text + "the disks differ in format: " + c.format_difference + "\n";
  // Differences() builds and sorts a new vector on each call, so its size is kept.
  const size_t differences = c.Differences().size();
  // Disks can be called the same here and still get an "unreadable on both" line below.
  if (differences == 0) text += "the disks are the same: " + Sectors(c.sectors_compared) + "\n";
  else text += "the disks differ in " + std::to_string(differences) + " of " + Sectors(c.sectors_compared) + "\n";
  text += ListLine("other data", c.differing) + ListLine("only on A", c.only_on_a) + ListLine("only on B", c.only_on_b) +
          ListLine("unreadable on A", c.unreadable_on_a) + ListLine("unreadable on B", c.unreadable_on_b) +
          ListLine("unreadable on both, no difference", c.unreadable_on_both);
  if (result.files) {
    text += "in the file system of A:\n";
    // The `unreadable` count of a Damage holds the file's differing sectors here, as the JSON key
    // for it says.
    for (const Damage& file : *result.files)
      text += "  " + pc::Printable(file.name) + ": " + std::to_string(file.unreadable) + " of " + Sectors(file.sectors) + "\n";
  }
  return text;
}

void WriteCompareJson(JsonWriter& json, const CompareResult& result) {
  const DiskComparison& c = result.comparison;
  json.BeginObject();
  json.Key("a");
  WriteDisk(json, result.name_a, *result.a);
  json.Key("b");
  WriteDisk(json, result.name_b, *result.b);
  // False for a format difference too, although `sectors_differing` is then 0.
  json.Key("same").Bool(c.same());
  json.Key("format_difference");
  if (c.format_difference.empty()) json.Null();
  else json.String(c.format_difference);
  json.Key("sectors_compared").Number(static_cast<int64_t>(c.sectors_compared));
  json.Key("sectors_differing").Number(static_cast<int64_t>(c.Differences().size()));
  WritePlaces(json, "other_data", c.differing);
  WritePlaces(json, "only_on_a", c.only_on_a);
  WritePlaces(json, "only_on_b", c.only_on_b);
  WritePlaces(json, "unreadable_on_a", c.unreadable_on_a);
  WritePlaces(json, "unreadable_on_b", c.unreadable_on_b);
  WritePlaces(json, "unreadable_on_both", c.unreadable_on_both);
  json.Key("files");
  // An empty list is written as [], and only an absent one as null.
  if (result.files) {
    json.BeginArray();
    for (const Damage& file : *result.files) {
      json.BeginObject(JsonWriter::Layout::kOneLine);
      json.Key("name").String(file.name);
      json.Key("role").String(SectorRoleName(file.owner.role));
      json.Key("sectors").Number(file.sectors);
      json.Key("sectors_differing").Number(file.unreadable);
      json.EndObject();
    }
    json.EndArray();
  } else {
    json.Null();
  }
  json.EndObject();
}

}  // namespace app::disk_tools
