// SPDX-License-Identifier: MIT
// The inputs the replay holds phoneword to before any file: words of every
// length from none to past 130 letters, each mixing the keys and the cases,
// so that they cross every length where the scan may change its way or its
// stride (blocks of 16 bytes, windows of 64, and the blocks a word's letters
// go by once it has run past a whole window: 15, 16, 31, 32, 63, 64, 127,
// 128 letters); bytes without a key, and whitespace, at and around those
// places; every byte at a few of them; '#' alone, at a word's start and
// inside one; runs of each whitespace byte; a few thousand mixes of all of
// these, of up to a few hundred bytes, from a fixed pseudo-random sequence,
// so that the list is the same on every machine; and a few inputs as large
// as the console buffer's areas, which put a word across the end of each,
// at each place.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.hpp"
#include "phoneword_reference.hpp"
#include "platform/console_buffer.hpp"
#include "sequence.hpp"

namespace {

using namespace std::string_view_literals;

// Every letter that has a key, in both cases.
constexpr std::string_view keyed = "ABCDEFGHIJKLMNOPRSTUVWXYabcdefghijklmnoprstuvwxy";
// Bytes without a key that are not whitespace: the letters without a key in
// both cases, digits, punctuation and '#', the neighbours of the letters in
// ASCII, NUL, the control bytes beside the whitespace, DEL, and bytes of 128
// and above, where a signed char is negative.
constexpr std::string_view rejected = "QZqz0179#-!.@[`{\0\b\x0e\x1f\x7f\x80\xc3\xe9\xff"sv;
// The whitespace of the classic locale, which ends a word.
constexpr std::string_view whitespace = " \t\n\v\f\r";
// Word lengths, and places in a word, on and beside the edges of the scan:
// the hyphen's, the seven letters', those of its blocks of 16 bytes, and
// those of its windows of 64, past the first of which a word's letters go a
// block at a time.
constexpr std::size_t edges[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  14, 15,  16,  17,  18,  30, 31,
                                 32, 33, 47, 48, 49, 62, 63, 64, 65, 66, 126, 127, 128, 129, 130};
// The longest word made, past the last edge.
constexpr std::size_t longest = 140;

// A word of `length` letters with keys. `variant` picks where in `keyed` it
// starts and how far it steps: each step is prime to 48, so every word of
// 48 letters holds every key in both cases.
std::string wordOf(std::size_t length, std::size_t variant) {
  constexpr std::size_t steps[] = {1, 5, 7, 11, 13, 25, 29, 47};
  const std::size_t step = steps[variant % std::size(steps)];
  std::string word;
  for (std::size_t i = 0; i < length; ++i) word += keyed[(variant * 17 + i * step) % keyed.size()];
  return word;
}

// A run of `length` whitespace bytes, every kind in turn from `first`.
std::string whitespaceRun(std::size_t length, std::size_t first) {
  std::string run;
  for (std::size_t i = 0; i < length; ++i) run += whitespace[(first + i) % whitespace.size()];
  return run;
}

// Words of every length, each ended in another way, or not at all.
void addLengths(std::vector<std::string>& inputs) {
  constexpr std::string_view endings[] = {"\n", " ", "", "\t#", "\n#\n", "\r\n", " painter\n"};
  for (std::size_t length = 0; length <= longest; ++length) {
    for (std::size_t ending = 0; ending < std::size(endings); ++ending) {
      inputs.push_back(wordOf(length, length + ending) + std::string(endings[ending]));
    }
  }
}

// A byte without a key at each edge of words a little and much longer, and
// every such byte at the edges that matter most.
void addRejected(std::vector<std::string>& inputs) {
  for (const std::size_t place : edges) {
    for (const std::size_t length : {place + 1, place + 2, place + 3, place + 17, longest}) {
      if (length <= place) continue;
      std::string word = wordOf(length, place + length);
      word[place] = rejected[(place + length) % rejected.size()];
      inputs.push_back(word + "\nhello\n");
    }
  }
  constexpr std::size_t mostEdges[] = {0, 2, 3, 4, 7, 15, 16, 31, 32, 63, 64, 127, 128};
  for (const std::size_t place : mostEdges) {
    for (const char byte : rejected) {
      std::string word = wordOf(place + 5, place);
      word[place] = byte;
      inputs.push_back(word + " painter\n#\n");
    }
  }
}

// Every byte, in a word at the places where the scan's first block, the
// hyphen, a block of 16, the second window and the third begin.
void addEveryByte(std::vector<std::string>& inputs) {
  constexpr std::size_t starts[] = {0, 3, 16, 64, 128};
  for (const std::size_t place : starts) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string word = wordOf(place + 20, place + static_cast<std::size_t>(byte));
      word[place] = static_cast<char>(byte);
      inputs.push_back(word + "\n");
    }
  }
}

// Each whitespace byte alone and in runs of every length across 16 and 64,
// between words and before them, and inside a word at each edge, where it
// makes two words of it.
void addWhitespace(std::vector<std::string>& inputs) {
  for (std::size_t kind = 0; kind < whitespace.size(); ++kind) {
    const std::string one(1, whitespace[kind]);
    inputs.push_back(one);
    constexpr std::size_t runs[] = {1, 2, 15, 16, 17, 63, 64, 65, 130};
    for (const std::size_t length : runs) {
      std::string run;
      for (std::size_t i = 0; i < length; ++i) run += one;
      inputs.push_back("painter" + run + "hello" + run);
    }
    for (const std::size_t place : edges) {
      std::string word = wordOf(place + 9, place + kind);
      word[place] = whitespace[kind];
      inputs.push_back(word + "\n");
    }
  }
  for (std::size_t length = 0; length <= 70; ++length) {
    inputs.push_back(whitespaceRun(length, length) + wordOf(20, length) + whitespaceRun(length, 1));
  }
}

// '#' alone, after every run of whitespace up to 70 bytes, before each kind
// of whitespace and before other bytes, where it starts a word it does not
// end, and inside words.
void addHash(std::vector<std::string>& inputs) {
  constexpr std::string_view fixed[] = {
      "#"sv,           "#\n"sv,         " #"sv,           "\n\n#\n"sv, "##"sv,
      "##\n"sv,        "#a\n#\n"sv,     "#Q\n#"sv,        "a#\n#"sv,   "abc#def\n#"sv,
      "painter#\n#"sv, "# painter\n"sv, "#\npainter\n"sv, "#\0\n#"sv,  "#\x80\n#"sv,
      "\n#\n#\n"sv};
  for (const std::string_view input : fixed) inputs.emplace_back(input);
  for (const char c : whitespace) inputs.push_back(std::string("#") + c + "painter\n");
  for (std::size_t length = 0; length <= 70; ++length) {
    inputs.push_back(whitespaceRun(length, length) + "#\npainter\n");
    inputs.push_back(wordOf(length, length) + "#" + whitespaceRun(length % 3, length) + "#");
  }
  for (const std::size_t place : edges) {
    std::string word = wordOf(place + 5, place);
    word[place] = '#';
    inputs.push_back(word + "\n#\n");
  }
}

// A word as a mix takes it: of an edge's length or any, with a byte without
// a key in it, at an edge or anywhere, one time in four.
std::string mixedWord(Sequence& sequence) {
  const std::size_t length =
      sequence.oneIn(2) ? edges[sequence.below(std::size(edges))] : sequence.below(longest + 1);
  std::string word = wordOf(length, sequence.below(1000));
  if (length > 0 && sequence.oneIn(4)) {
    const std::size_t edge = edges[sequence.below(std::size(edges))];
    const std::size_t place = sequence.oneIn(2) && edge < length ? edge : sequence.below(length);
    word[place] = rejected[sequence.below(rejected.size())];
  }
  return word;
}

// Inputs of up to some 400 bytes: words as mixedWord() makes them, between
// single whitespace bytes or runs of up to 70, now and then '#' (which
// ends the dialogue early), and an end of any kind.
void addMixes(std::vector<std::string>& inputs, std::size_t count) {
  Sequence sequence(2026);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = sequence.below(400);
    std::string input = sequence.oneIn(4) ? whitespaceRun(sequence.below(70), i) : "";
    while (input.size() < size) {
      input += sequence.oneIn(30) ? std::string("#") : mixedWord(sequence);
      input += sequence.oneIn(5) ? whitespaceRun(1 + sequence.below(70), sequence.below(6))
                                 : std::string(1, whitespace[sequence.below(whitespace.size())]);
    }
    const std::size_t end = sequence.below(4);
    if (end == 0) input += "#\n";
    if (end == 1) input += mixedWord(sequence);
    inputs.push_back(input);
  }
}

// A word across the end of each area of the console buffer, at each place
// of its first letters, its hyphen, a block of 16 and one of 64, which only
// inputs of the areas' size reach; fed whole, the program reads as much as
// the input area holds, and writes what the output area holds when it is
// full.
// - The input area: whitespace fills it up to a few bytes before its end,
//   where a word, '#', or a byte without a key starts, so that the dialogue
//   takes what starts it from one read and the rest from the next.
// - The output area: words of one letter without a key, each of which
//   prints much and reads little, fill it to a few hundred bytes before its
//   end, and a word of as many letters as it takes to reach each of the
//   last 20 bytes before the next word's first digit. The area holds what
//   follows the first prompt, which goes out before the first read; the
//   reference measures the rest.
void addAreaEdges(std::vector<std::string>& inputs) {
  using platform::ConsoleBuffer;
  constexpr std::size_t lastBytes[] = {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65};
  for (const std::size_t last : lastBytes) {
    const std::string filler(ConsoleBuffer::inputSize - last, ' ');
    inputs.push_back(filler + wordOf(last + 20, last) + "\n");
    inputs.push_back(filler + wordOf(last, last) + "q" + wordOf(20, last) + " painter\n");
    inputs.push_back(filler + wordOf(last - 1, last) + "#\n#\n");
    inputs.push_back(filler + whitespaceRun(last - 1, last) + "#" + wordOf(5, last) + "\n#\n");
  }

  const std::size_t promptAndEnd = phonewordReference("").size();
  const std::size_t printedByOne = phonewordReference("q ").size() - promptAndEnd;
  std::string words;
  for (std::size_t i = 0; i < (ConsoleBuffer::outputSize - 300) / printedByOne; ++i) words += "q ";
  // Where the first digit of a word after `words` and a word of `length`
  // letters lands in the output area. One letter more, past seven, prints one
  // digit more.
  const auto nextDigitAt = [&](std::size_t length) {
    return phonewordReference(words + wordOf(length, 0) + " ").size() - promptAndEnd;
  };
  const std::size_t afterEight = nextDigitAt(8);
  for (std::size_t before = 1; before <= 20; ++before) {
    const std::size_t length = 8 + ConsoleBuffer::outputSize - before - afterEight;
    inputs.push_back(words + wordOf(length, 0) + " " + wordOf(40, before) + "\n");
  }
}

}  // namespace

std::vector<std::string> generatedInputs() {
  std::vector<std::string> inputs;
  addLengths(inputs);
  addRejected(inputs);
  addEveryByte(inputs);
  addWhitespace(inputs);
  addHash(inputs);
  addMixes(inputs, 2500);
  addAreaEdges(inputs);
  return inputs;
}
