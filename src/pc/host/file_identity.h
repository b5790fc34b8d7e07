// What makes two paths one file or one device: the inode of a file, the device number of
// a device node (two nodes of one drive, or of one floppy drive in another format, are one
// disk), the file behind a loop device (the device and its file are one disk), through
// links and ".." alike.
#pragma once
#include <string>

namespace pc {

// Both paths exist and are the same file or the same device.
bool SameFileOrDevice(const std::string& a, const std::string& b);

}  // namespace pc
