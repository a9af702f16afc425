// SPDX-License-Identifier: MIT
// The inputs the replay holds waterbill to before any file: numbers at and
// beside every limit of the three questions and of the 32 bits an answer is
// read into, with signs and leading zeros, as the account and as the
// gallons of each service; type codes of every kind; words that are no
// number; answers between each kind of whitespace, or left in the line for
// the next question; every early end of a few whole dialogues; and a few
// thousand mixes of all of these from a fixed pseudo-random sequence, so
// that the list is the same on every machine.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.hpp"
#include "sequence.hpp"

namespace {

using namespace std::string_view_literals;

// Answers to a number question: the account's limits (1000 to 9999), the
// gallons' (at least 1), the tariff's steps (4 000 000, 10 000 000), the
// ends of an int, signs, leading zeros, and what is no number, or only
// starts as one.
constexpr std::string_view numbers[] = {"999",
                                        "1000",
                                        "1001",
                                        "9998",
                                        "9999",
                                        "10000",
                                        "0",
                                        "-1",
                                        "1",
                                        "2",
                                        "3999999",
                                        "4000000",
                                        "4000001",
                                        "4000002",
                                        "9999999",
                                        "10000000",
                                        "10000001",
                                        "2147483646",
                                        "2147483647",
                                        "2147483648",
                                        "-2147483648",
                                        "-2147483649",
                                        "99999999999",
                                        "+1000",
                                        "-1000",
                                        "+0",
                                        "-0",
                                        "+1",
                                        "01000",
                                        "0009999",
                                        "00000000000000000000001234",
                                        "000",
                                        "+",
                                        "-",
                                        "+-1",
                                        "--1",
                                        "++1",
                                        "1234x",
                                        "1000.5",
                                        "12.5",
                                        "1e3",
                                        "0x10",
                                        "ten",
                                        "x",
                                        "#",
                                        "\xff",
                                        "1 000"};
// Answers to the type code: the six accepted, the other letters of the
// services' names, and bytes that name none.
constexpr std::string_view codes[] = {
    "H", "C", "I",    "h",    "c",    "i",    "x",   "Q",   "0",         "7",
    "#", "-", "\0"sv, "\x80", "\xff", "Home", "cab", "hci", "ommercial", "Industrial"};
// The accepted codes alone.
constexpr std::string_view services[] = {"H", "C", "I", "h", "c", "i"};
// What stands between answers: each kind of whitespace, runs of it, and
// nothing, where one answer's end is the next one's start.
constexpr std::string_view separators[] = {"\n", " ", "\t", "\r\n", "\v", "\f", "  \n\t ", ""};

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

// Each number as the account, then the rest of a bill's answers, whether
// the number was taken or asked for again.
void addAccounts(std::vector<std::string>& inputs) {
  for (const std::string_view number : numbers) {
    for (const std::string_view separator : separators) {
      inputs.push_back(joined({number, separator, "h\n1000\n"}));
      inputs.push_back(joined({number, separator, "1234\nc\n4000500\n"}));
    }
  }
}

// Each code, between each kind of separator, with gallons after it.
void addCodes(std::vector<std::string>& inputs) {
  for (const std::string_view code : codes) {
    for (const std::string_view separator : separators) {
      inputs.push_back(joined({"1234\n", code, separator, "1000\n"}));
      inputs.push_back(joined({"1234", separator, code, "\nh\n17"}));
    }
  }
}

// Each number as the gallons of each service, then an answer that the
// question takes, should it ask again.
void addGallons(std::vector<std::string>& inputs) {
  for (const std::string_view service : services) {
    for (const std::string_view number : numbers) {
      inputs.push_back(joined({"1234\n", service, "\n", number, "\n"}));
      inputs.push_back(joined({"1234 ", service, " ", number, " 4000001\n"}));
    }
  }
}

// Whole dialogues with answers left in their lines and retries of every
// question, cut after each of their bytes: the input ends inside a number,
// inside whitespace, at each question, or just before the last answer's end.
void addEarlyEnds(std::vector<std::string>& inputs) {
  constexpr std::string_view dialogues[] = {
      "12 99999\n1234\nxh\n0\n-5\nten gallons\n4000001\n",
      "1234h1000",
      " \t1234 \v c \f 10000001 \r\n",
      "abc\n+1234\nHome\n007\n",
      "2147483648\n0009999\n\xffI\n2147483647\n",
  };
  for (const std::string_view dialogue : dialogues) {
    for (std::size_t length = 0; length <= dialogue.size(); ++length) {
      inputs.emplace_back(dialogue.substr(0, length));
    }
  }
  for (const std::string_view separator : separators) {
    inputs.emplace_back(separator);
    inputs.push_back(joined({separator, separator, separator}));
  }
}

// Any answers in any order, between any separators, of some 200 bytes at
// most: the dialogue asks again as often as they make it.
void addMixes(std::vector<std::string>& inputs, std::size_t count) {
  Sequence sequence(1000);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t answers = sequence.below(12);
    std::string input;
    for (std::size_t answer = 0; answer < answers; ++answer) {
      input += sequence.oneIn(3) ? sequence.pick(codes) : sequence.pick(numbers);
      input += sequence.pick(separators);
    }
    inputs.push_back(input);
  }
}

}  // namespace

std::vector<std::string> generatedInputs() {
  std::vector<std::string> inputs;
  addAccounts(inputs);
  addCodes(inputs);
  addGallons(inputs);
  addEarlyEnds(inputs);
  addMixes(inputs, 2500);
  return inputs;
}
