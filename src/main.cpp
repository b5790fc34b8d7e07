// The entry point: the command around the PC, with the copier as the DOS program it runs.
#include "app/launcher.h"
#include "shell/trackdup_main.h"

// TRACKDUP_VERSION is the project's version, given by the build.
int main(int argc, char** argv) {
  return app::Launch(argc, argv, {TrackdupMain, "trackdup", TRACKDUP_VERSION, LeastHeapBlocks()});
}
