// SPDX-License-Identifier: MIT
#include "phoneword/keypad.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

std::string toUpperCase(std::string text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') {
      result += static_cast<char>(c - ('a' - 'A'));
    } else {
      result += c;
    }
  }
  return result;
}

bool isAllowedLetter(char c) { return c >= 'A' && c <= 'Z' && c != 'Q' && c != 'Z'; }

int letterToDigit(char c) {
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

#ifdef __SSE2__

// The rules as comparisons of 16 signed bytes at once, so that bytes of 128
// and above fall below every letter here too.
unsigned dialSixteen(const char* text, char* digits) {
  const auto each = [](char c) { return _mm_set1_epi8(c); };
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  // toUpperCase(): 'a' to 'z' lose 32.
  const __m128i lowerCase =
      _mm_and_si128(_mm_cmpgt_epi8(bytes, each('a' - 1)), _mm_cmplt_epi8(bytes, each('z' + 1)));
  const __m128i upper = _mm_sub_epi8(bytes, _mm_and_si128(lowerCase, each('a' - 'A')));
  // isAllowedLetter(): 'A' to 'Y', but Q.
  const __m128i inRange =
      _mm_and_si128(_mm_cmpgt_epi8(upper, each('A' - 1)), _mm_cmplt_epi8(upper, each('Y' + 1)));
  const __m128i allowed = _mm_andnot_si128(_mm_cmpeq_epi8(upper, each('Q')), inRange);
  // letterToDigit(): 2, and one more for each range whose first letter the
  // byte has reached. A true comparison is -1, so subtracting it adds one.
  __m128i digit = each('2');
  for (const char first : {'D', 'G', 'J', 'M', 'P', 'T', 'W'}) {
    digit = _mm_sub_epi8(digit, _mm_cmpgt_epi8(upper, each(static_cast<char>(first - 1))));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digits), digit);
  return static_cast<unsigned>(_mm_movemask_epi8(allowed));
}

#else

// Without SSE2, the rules one byte at a time.
unsigned dialSixteen(const char* text, char* digits) {
  const std::string upper = toUpperCase(std::string(text, 16));
  unsigned allowed = 0;
  for (unsigned i = 0; i < 16; ++i) {
    digits[i] = static_cast<char>('0' + letterToDigit(upper[i]));
    if (isAllowedLetter(upper[i])) allowed |= 1u << i;
  }
  return allowed;
}

#endif
