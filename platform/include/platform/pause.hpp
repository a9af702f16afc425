// SPDX-License-Identifier: MIT
// The closing pause: both programs end by waiting for a key press, so that a
// console window opened just for them stays readable.
#pragma once

namespace platform {

// On Windows, the command processor's "pause". Elsewhere, when standard input
// is a terminal: "Press any key to continue . . . ", one key press read
// without echo and without Enter, then a line end. The terminal's settings
// are put back whatever ends the wait: the key, or a signal that ends the
// program or stops it (after a stop the wait goes on once the program is
// continued). When standard input is not a terminal, or output has already
// failed, it prints nothing and returns at once.
void closingPause();

}  // namespace platform
