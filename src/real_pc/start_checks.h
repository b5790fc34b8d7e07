// What the program needs of the machine before it changes anything: each check that fails
// ends the run with a line that says why and exit status 2.
#pragma once

namespace dos {

// DOS 3.1 or later, a colour text screen, and the free memory for the program's least blocks.
void RefuseUnsuitableMachine();

}  // namespace dos
