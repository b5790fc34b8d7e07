// The Source and Target commands: a drive and its type, or an image file.
#pragma once

void SourceDialog();
void TargetDialog();
