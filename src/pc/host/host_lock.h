// One writer per host file, across processes and open files alike: an open file description
// (OFD) lock, which the host drops when the descriptor closes; emulators lock their disk
// images the same way.
#pragma once

namespace pc {

// Takes the write lock on the whole file. True when it is held, or the host file system
// keeps no locks (nothing better can be done there); false when another open file holds it.
bool LockForWriting(int fd);
// True when another open file, of this process or another, holds the write lock.
bool LockedByAnotherWriter(int fd);

}  // namespace pc
