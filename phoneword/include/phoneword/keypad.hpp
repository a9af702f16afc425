// SPDX-License-Identifier: MIT
// The telephone keypad's lettering: which characters may stand in a
// telephone word, and which digit each of them dials.
//
//   2 ABC   3 DEF   4 GHI   5 JKL   6 MNO   7 PRS   8 TUV   9 WXY
//
// Q and Z have no key. Bytes of 128 and above are never letters, whether
// `char` is signed, as on x86, or not.
#pragma once

#include <string>

// A copy of `text` with 'a' to 'z' raised to 'A' to 'Z'; every other byte,
// including those of 128 and above, is copied unchanged.
std::string toUpperCase(std::string text);

// True for the 24 upper-case letters on the keypad: 'A' to 'Z' but Q and Z.
bool isAllowedLetter(char c);

// The keypad digit of an upper-case letter, 2 to 9, by the ranges A-C, D-F,
// G-I, J-L, M-O, P-S, T-V and W-Y; 0 for anything outside them, Z included.
// (Q lies in P-S, but isAllowedLetter() keeps it from ever being asked.)
int letterToDigit(char c);

// The three rules above applied to the 16 bytes at `text` side by side, for
// the letters of a long word: writes the digit of each byte's upper case, as
// a character from '2' to '9', to `digits`, and returns a mask whose bit i is
// set where byte i raised to upper case is an allowed letter. Where it is not,
// its digit is meaningless. A second statement of the rules, for speed:
// keypad_test.cpp holds it to the three routines for every byte.
unsigned dialSixteen(const char* text, char* digits);
