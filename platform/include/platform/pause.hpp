// SPDX-License-Identifier: MIT
// The closing pause: both programs end by waiting for a key press, so that a
// console window opened just for them stays readable.
#pragma once

namespace platform {

// Waits for a key only where a person reads the dialogue: when standard
// input and standard output are each a terminal (on Windows, a console).
// Piped or redirected, or once output has failed, it returns at once and
// prints nothing.
//
// On Windows it is the command processor's "pause". Elsewhere it prints
// "Press any key to continue . . . ", reads one key press without echo and
// without Enter, then prints a line end. The terminal's settings are put back
// whatever ends the wait: the key, or a signal that ends the program or
// stops it (after a stop the wait shows its text again and goes on once the
// program is continued in the foreground). A program in the background
// stops, as any job that reads its terminal does, until it is brought to the
// foreground. Where that cannot happen (the terminal is not the program's
// controlling one, its process group is orphaned, the caller ignores or
// blocks SIGTTIN, or the terminal is gone) the pause returns at once, and
// touches neither the terminal's settings nor what has been typed. A pause
// that loses the foreground while it waits, to a shell that takes the
// terminal back, puts the settings back and returns within a second.
void closingPause();

}  // namespace platform
