// The Verify, Side, Range and Temp commands.
#pragma once

void VerifyDialog();
void SideDialog();
void RangeDialog();
void TempFileDialog();
