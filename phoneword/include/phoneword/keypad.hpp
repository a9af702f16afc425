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
constexpr bool isAllowedLetter(char c) { return c >= 'A' && c <= 'Z' && c != 'Q' && c != 'Z'; }

// The keypad digit of an upper-case letter, 2 to 9, by the ranges A-C, D-F,
// G-I, J-L, M-O, P-S, T-V and W-Y; 0 for anything outside them, Z included.
// (Q lies in P-S: the program asks it only of letters that isAllowedLetter()
// accepts.)
constexpr int letterToDigit(char c) {
  if (c >= 'A' && c <= 'C') return 2;
  if (c >= 'D' && c <= 'F') return 3;
  if (c >= 'G' && c <= 'I') return 4;
  if (c >= 'J' && c <= 'L') return 5;
  if (c >= 'M' && c <= 'O') return 6;
  if (c >= 'P' && c <= 'S') return 7;
  if (c >= 'T' && c <= 'V') return 8;
  if (c >= 'W' && c <= 'Y') return 9;
  return 0;
}
