/*
 * Turns a finished ImageSummary into lines for a person or members of a JSON object, reading
 * nothing from the image itself. The text is built from labelled lines whose values share a
 * column, and helpers add the parts for a file system and for a TD header. The JSON side appends
 * to a writer the caller owns, so the calls must come in document order, each key followed at once
 * by its value. Both sides show an empty name as a stated absence: words in the text, null in the
 * JSON.
 */
#include "app/disk_tools/info_output.h"

#include "app/disk_report.h"
#include "pc/host/printable.h"

namespace app::disk_tools {

std::string Place(const pc::TrackAddress& where) {
  return std::to_string(where.cylinder) + "/" + std::to_string(where.head);
}

namespace {

// For example "18 sectors of 512 bytes, 500 kbps", with " FM" after it for a single-density track.
std::string ShapeText(const TrackShape& shape) {
  return std::to_string(shape.sectors) + " sectors of " + std::to_string(shape.sector_bytes) + " bytes, " +
         std::to_string(shape.kbps) + " kbps" + (shape.single_density ? " FM" : "");
}

// Two tracks come out as "0/1 12/0", none as the word "none", so the line never ends after its
// label.
std::string Places(const std::vector<pc::TrackAddress>& tracks) {
  if (tracks.empty()) return "none";
  std::string text;
  for (const pc::TrackAddress& where : tracks) text += (text.empty() ? "" : " ") + Place(where);
  return text;
}

// "  name:   value", the values in one column; a line without a name goes on the one above.
std::string Line(const std::string& name, const std::string& value) {
  const std::string label = name.empty() ? "" : name + ":";
  // Values start 15 characters after the indent: "form:" takes 5 and is padded with 10. A label of
  // 15 or more gets a single space, which keeps it apart from its value but pushes that out of the
  // column. An empty name pads all 15.
  return "  " + label + std::string(label.size() < 15 ? 15 - label.size() : 1, ' ') + value + "\n";
}

// The map as the header holds it, a row per side; a track never copied is a dot.
std::string TdLines(const TdFile& td) {
  std::string text = Line("header", "TD, disk type " + std::to_string(td.type_code) + " (" + td.type + ")");
  for (int side = 0; side < 2; ++side) {
    // A copy, since the summary's own map must keep its blanks for WriteTdJson.
    std::string row = td.map[side];
    // Blanks become dots because a run of them, above all at the end of a row, could not be
    // counted by eye.
    for (char& c : row) c = c == ' ' ? '.' : c;
    text += Line(side == 0 ? "track map" : "", "side " + std::to_string(side) + " " + pc::Printable(row));
  }
  return text + Line("", "(a character per cylinder from 0: R read, # read error, . not copied)");
}

// Writes the key together with its array, so it is called where a member may begin. The track
// address calls it head; the JSON calls it side.
void TrackList(JsonWriter& json, std::string_view key, const std::vector<pc::TrackAddress>& tracks) {
  json.Key(key).BeginArray(JsonWriter::Layout::kOneLine);
  for (const pc::TrackAddress& where : tracks)
    json.BeginObject(JsonWriter::Layout::kOneLine).Key("cylinder").Number(where.cylinder).Key("side").Number(where.head).EndObject();
  json.EndArray();
}

// Members only, without an object around them: the caller opens it, and for a differing track puts
// the cylinder and side in first.
void ShapeMembers(JsonWriter& json, const TrackShape& shape) {
  json.Key("sectors").Number(shape.sectors).Key("sector_bytes").Number(static_cast<int64_t>(shape.sector_bytes));
  json.Key("kbps").Number(shape.kbps).Key("single_density").Bool(shape.single_density);
}

// The volume's label, its files and the ones the bad sectors hurt.
std::string FileSystemLines(const ImageFileSystem& fs) {
  std::string text = Line("volume label", fs.label.empty() ? "none" : pc::Printable(fs.label)) +
                     Line("files", std::to_string(fs.files) + ", in the root and " + std::to_string(fs.directories) +
                                       (fs.directories == 1 ? " directory" : " directories"));
  if (fs.damage.empty()) return text + Line("files hurt", "none");
  // The label stands on the first damaged file; the others follow under it in the value column.
  for (size_t i = 0; i < fs.damage.size(); ++i)
    text += Line(i == 0 ? "files hurt" : "", pc::Printable(DamageLine(fs.damage[i])));
  return text;
}

void WriteFileSystemJson(JsonWriter& json, const std::optional<ImageFileSystem>& fs) {
  json.Key("file_system");
  // The key is written even when no file system was found, with null, so a reader can count on the
  // member being there.
  if (!fs) {
    json.Null();
    return;
  }
  json.BeginObject().Key("label");
  if (fs->label.empty()) json.Null();
  else json.String(fs->label);
  // WriteFilesHurt has to come straight after this line, as it supplies the value of the key left
  // open here.
  json.Key("files").Number(fs->files).Key("directories").Number(fs->directories).Key("files_hurt");
  WriteFilesHurt(json, fs->damage);
  json.EndObject();
}

void WriteTdJson(JsonWriter& json, const TdFile& td) {
  json.Key("td").BeginObject().Key("disk_type").Number(td.type_code).Key("type").String(td.type);
  json.Key("track_map").BeginArray();
  // The rows go out as the header has them, a blank for a track not copied, where the text shows a
  // dot.
  for (const std::string& row : td.map) json.String(row);
  json.EndArray().EndObject();
}

}  // namespace

std::string InfoText(const ImageSummary& s) {
  std::string text = pc::Printable(s.path) + "\n" + Line("form", s.form) + Line("kind", s.kind) +
                     Line("type", s.type.empty() ? "none of 360K, 720K, 1.2M, 1.4M" : s.type) +
                     Line("layout", s.layout.empty() ? "none known" : s.layout) +
                     Line("cylinders", std::to_string(s.cylinders)) + Line("sides", std::to_string(s.sides)) +
                     Line("tracks", s.shape.sectors == 0 ? "none formatted" : ShapeText(s.shape));
  // These follow the "tracks" line without a label and read on from it: the usual shape, "but
  // 12/1: " and the shape found there.
  for (const ShapedTrack& track : s.differing) text += Line("", "but " + Place(track.where) + ": " + ShapeText(track.shape));
  // A TD file's map marks whole tracks, so read errors and uncopied tracks take the place of
  // unformatted tracks and bad sectors. `missing` is not shown, as SummariseImageFile turns such a
  // file down before it gets here.
  if (s.td) {
    text += Line("read errors", Places(s.failed_tracks)) + Line("not copied", Places(s.not_copied));
  } else {
    text += Line("unformatted", Places(s.unformatted));
    std::string bad;
    for (const BadSector& sector : s.bad_sectors)
      bad += (bad.empty() ? "" : ", ") + Place(sector.where) + " sector " + std::to_string(sector.sector) + " " +
             HexStatus(sector.status) + " " + DiskStatusName(sector.status);
    text += Line("bad sectors", bad.empty() ? "none" : bad);
  }
  // The two sizes differ by whatever the form adds or leaves out. 2880 sectors of 512 bytes, for
  // one, are 1474560 bytes of sector data.
  text += Line("size", std::to_string(s.data_bytes) + " bytes of sector data, a file of " +
                           std::to_string(s.file_bytes) + " bytes");
  text += Line("sha256", s.sha256 + " (of the sector data in track order)");
  if (s.file_system) text += FileSystemLines(*s.file_system);
  if (s.td) text += TdLines(*s.td);
  return text + "\n";
}

// Opens and closes its own object, so the caller must be inside an array or just past a key.
// RunInfo calls it within "images".
void WriteInfoJson(JsonWriter& json, const ImageSummary& s) {
  json.BeginObject().Key("path").String(s.path).Key("form").String(s.form).Key("form_name").String(s.form_name);
  json.Key("kind").String(s.kind).Key("type");
  if (s.type.empty()) json.Null();
  else json.String(s.type);
  json.Key("layout");
  if (s.layout.empty()) json.Null();
  else json.String(s.layout);
  json.Key("cylinders").Number(s.cylinders).Key("sides").Number(s.sides);
  json.Key("tracks").BeginObject(JsonWriter::Layout::kOneLine);
  ShapeMembers(json, s.shape);
  json.EndObject().Key("differing_tracks").BeginArray();
  for (const ShapedTrack& track : s.differing) {
    json.BeginObject(JsonWriter::Layout::kOneLine).Key("cylinder").Number(track.where.cylinder);
    json.Key("side").Number(track.where.head);
    ShapeMembers(json, track.shape);
    json.EndObject();
  }
  json.EndArray();
  // Written for every form; for a TD file these two arrays are empty, because SummariseTdFile does
  // not fill them.
  TrackList(json, "unformatted_tracks", s.unformatted);
  json.Key("bad_sectors").BeginArray();
  for (const BadSector& b : s.bad_sectors) {
    json.BeginObject(JsonWriter::Layout::kOneLine).Key("cylinder").Number(b.where.cylinder).Key("side").Number(b.where.head);
    json.Key("sector").Number(b.sector).Key("status").String(HexStatus(b.status));
    json.Key("status_text").String(DiskStatusName(b.status)).EndObject();
  }
  json.EndArray();
  // These two members exist only for a TD file, so a reader must not expect them for other forms.
  if (s.td) {
    TrackList(json, "failed_tracks", s.failed_tracks);
    TrackList(json, "not_copied_tracks", s.not_copied);
  }
  json.Key("data_bytes").Number(static_cast<int64_t>(s.data_bytes)).Key("file_bytes").Number(static_cast<int64_t>(s.file_bytes));
  json.Key("sha256").String(s.sha256);
  WriteFileSystemJson(json, s.file_system);
  if (s.td) WriteTdJson(json, *s.td);
  json.EndObject();
}

}  // namespace app::disk_tools
