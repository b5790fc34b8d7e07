// Image files: the header shell/copier_contract.h lays out (magic, disk type, track map)
// and the track records; the file transfer phase moves records between the track store
// and such a file.
#pragma once
#include <cstdint>

constexpr uint8_t kImageWrite = 1;  // the track store goes to the image file TargetFile
constexpr uint8_t kImageRead = 2;   // the image file TargetFile fills the track store

// The whole phase; its CopyState. An image write takes only a whole disk of one format.
int16_t RunFileTransferPhase(uint8_t mode);
// The magic, the format of the records in the track store, the track map; zeros after it.
void WriteImageHeader(uint16_t image_handle);
// Applies an accepted header to CopySettings and the TrackMap; CopyState says why not.
void ReadImageHeader(uint16_t image_handle);
void MoveEmsRecord();

void ResetImageFileState();
