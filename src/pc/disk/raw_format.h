// Raw sector images (.img/.ima): every sector of one geometry in order, no metadata, so
// the geometry follows from the file size.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/disk/disk_image.h"
#include "pc/disk/disk_layouts.h"

namespace pc {

// The geometry of the layout (disk_layouts.h) of an image of this size; nothing for any other size.
std::optional<RawGeometry> RawGeometryForSize(size_t bytes);
// Those sizes in words, smallest first: "163840 (160K), ... or 2949120 bytes (2.88M)".
std::string RawSizesText();
// The geometry of the copier's type a track of this many sectors at this rate makes, in
// this kind of drive: a new raw disk takes it from the first track the copier formats.
std::optional<RawGeometry> RawGeometryForTrack(int sectors, DataRate rate, bool five_inch);

// A raw image of this geometry can hold the track at `where`: its sectors 1..n of 512 bytes,
// their address fields where they lie, at the geometry's density.
bool RawHoldsTrack(const DiskTrack& track, TrackAddress where, const RawGeometry& geometry);
bool RawHoldsDisk(const DiskImage& disk, const RawGeometry& geometry);

// One track of the geometry with every sector in place, and where a raw file keeps it.
DiskTrack RawTrack(const RawGeometry& geometry, TrackAddress where);
size_t RawTrackOffset(const RawGeometry& geometry, TrackAddress where);
// A disk of the geometry with every sector in place, for a raw file to be read into: the
// file's bytes go to the places RawFileTracks gives, one track each, in file order.
DiskImage RawDisk(const RawGeometry& geometry);
std::vector<std::span<uint8_t>> RawFileTracks(DiskImage& disk);
// The raw file's bytes as pieces in file order, each sector's data where it lies (a track
// in order is one piece), so that a save copies nothing. Sectors the disk does not have
// (tracks never formatted) are zeros.
std::vector<std::span<const uint8_t>> RawFilePieces(const DiskImage& disk, const RawGeometry& geometry);

}  // namespace pc
