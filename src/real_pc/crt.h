// The text screen of the real PC, besides what pc.h offers of it.
#pragma once

namespace dos {

// Colour text mode 80 x 25 (set when another mode is on), the cursor where DOS left it.
void StartScreen();

}  // namespace dos
