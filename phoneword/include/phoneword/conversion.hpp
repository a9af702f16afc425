// SPDX-License-Identifier: MIT
// The phoneword dialogue: ask for a word, print the telephone number it
// dials, and repeat until the word "#" or the end of the input.
#pragma once

#include <cstdint>

#include "platform/console_buffer.hpp"

// Where the dialogue stands between two reads. A turn's prompt is written
// as the turn before it ends, the first one by convertWords().
struct Turn {
  enum class Place : unsigned char {
    betweenWords,  // before the turn's word
    inWord,        // in a word, past its first byte
    afterEndWord,  // past a '#' that starts a word: the dialogue ends if
                   // the word ends there
  };
  Place place = Place::betweenWords;
  // In a word: a character was rejected, and the rest of the word is skipped.
  bool invalidFound = false;
  // In a word: how many letters it has so far, all converted.
  std::uint64_t letters = 0;
};

// Converts all the input pending on `console`, from where `turn` stands,
// which it moves on, and takes it. True when the word "#" ends the dialogue
// there, where what follows that word stays pending; false at the end of
// the pending input, and once a write has failed.
bool convertPending(platform::ConsoleBuffer& console, Turn& turn);

// Runs the dialogue on `console`, reading its input area and writing its
// output area directly.
void convertWords(platform::ConsoleBuffer& console);
