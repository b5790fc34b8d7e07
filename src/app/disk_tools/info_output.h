// An image's summary as `info` shows it: lines of text for a person, or JSON.
#pragma once
#include <string>

#include "app/disk_tools/image_summary.h"
#include "app/json_writer.h"

namespace app::disk_tools {

// "12/1": cylinder and side.
std::string Place(const pc::TrackAddress& where);

// "NAME\n  form: raw image\n  ..." ended by a blank line.
std::string InfoText(const ImageSummary& summary);

// The summary as one object, into what `json` is writing.
void WriteInfoJson(JsonWriter& json, const ImageSummary& summary);

}  // namespace app::disk_tools
