#include "pc/disk/disk_image.h"

namespace pc {

const DiskTrack* DiskImage::Find(int cylinder, int head) const {
  auto it = tracks.find({cylinder, head});
  return it == tracks.end() ? nullptr : &it->second;
}

DiskTrack* DiskImage::Find(int cylinder, int head) {
  auto it = tracks.find({cylinder, head});
  return it == tracks.end() ? nullptr : &it->second;
}

int DiskImage::CylinderCount() const {
  return tracks.empty() ? 0 : tracks.rbegin()->first.cylinder + 1;
}

}  // namespace pc
