// SPDX-License-Identifier: MIT
#include "waterbill/console_input.hpp"

#include <iostream>
#include <limits>

namespace {

// The end of the input, as every question sees it: nothing but whitespace is
// left to read. Takes that whitespace, up to the answer; false when no answer
// is there.
bool skipToAnswer() {
  std::cin >> std::ws;
  return !std::cin.eof();
}

// The rule of every question: `ask()` puts it and says whether an answer is
// there; `accept()` takes the answer and says whether it will do. An answer
// that will not do gets `complaint` and a line end, then `afterComplaint()`,
// and the question is asked again. False when the input ends before an
// answer that will do.
template <typename Ask, typename Accept, typename AfterComplaint = void (*)()>
bool askUntilAccepted(
    Ask ask, Accept accept, std::string_view complaint, AfterComplaint afterComplaint = [] {}) {
  bool accepted = false;
  bool done = false;
  while (!done) {
    if (!ask()) {
      done = true;
    } else if (accept()) {
      accepted = true;
      done = true;
    } else {
      // The complaint first, so that it is out before anything that reads
      // on for the rest of the answer waits for input.
      std::cout << complaint << '\n';
      afterComplaint();
    }
  }
  return accepted;
}

}  // namespace

std::optional<int> readInt(std::string_view prompt) {
  int number = 0;
  const bool answered = askUntilAccepted(
      [prompt] {
        std::cout << prompt;
        return skipToAnswer();
      },
      [&number] { return static_cast<bool>(std::cin >> number); }, "Fatal error: Invalid input.",
      // Drop the rest of the answer's line: "ten gallons" is one mistake.
      [] {
        std::cin.clear();
        std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      });
  if (!answered) return std::nullopt;
  return number;
}

bool readAccountNumber() {
  std::optional<int> accountNumber;
  return askUntilAccepted(
      [&accountNumber] {
        accountNumber = readInt("Enter account number: ");
        return accountNumber.has_value();
      },
      [&accountNumber] { return *accountNumber >= 1000 && *accountNumber <= 9999; },
      "Fatal error: Input should be 4 digits.");
}

bool readTypeCode(char& typeCode) {
  return askUntilAccepted(
      [] {
        std::cout << "H - Home, C - Commercial, I - Industrial" << '\n';
        std::cout << "Enter type code(H, C, I): ";
        return skipToAnswer();
      },
      [&typeCode] {
        // A character is there, so the extraction cannot fail.
        std::cin >> typeCode;
        // Any byte but 'A' to 'Z' loses 32, which raises a lower-case letter;
        // no other byte lands on H, C or I, whether char is signed or not, so
        // those stay unknown codes.
        if (typeCode < 'A' || typeCode > 'Z') typeCode = static_cast<char>(typeCode - ('a' - 'A'));
        return typeCode == 'H' || typeCode == 'C' || typeCode == 'I';
      },
      "Fatal error: Code unknown.");
}

bool readGallons(int& gallonsUsed) {
  std::optional<int> gallons;
  const bool answered = askUntilAccepted(
      [&gallons] {
        gallons = readInt("How many gallons were used: ");
        return gallons.has_value();
      },
      [&gallons] { return *gallons > 0; }, "Fatal error: Gallons should be non-zero and positive.");
  if (!answered) return false;
  gallonsUsed = *gallons;
  return true;
}
