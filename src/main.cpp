// The entry point: the PC's options, then the copier as the DOS program it runs.
#include "pc/launcher.h"
#include "shell/trackdup_main.h"

int main(int argc, char** argv) { return pc::Launch(argc, argv, TrackdupMain, "trackdup"); }
