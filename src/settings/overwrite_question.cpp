/*
 * Reads characters until one settles a yes-or-no question that the caller has already drawn.
 */
#include "settings/overwrite_question.h"

#include "pc/pc.h"
#include "shell/screen_kit.h"

bool AnswerIsYes(bool esc_declines) {
  for (;;) {
    const uint8_t c = pc::ReadKey();
    if (c == 'Y' || c == 'y') return true;
    if (c == 'N' || c == 'n' || (esc_declines && c == key::kEscCharacter)) return false;
  }
}
