// SPDX-License-Identifier: MIT
#include "waterbill_reference.hpp"

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

namespace {

// Asks for a number until one is read. False when the question finds nothing
// but whitespace left: the input has ended. An unreadable answer costs the
// rest of its line.
bool askNumber(std::istream& in, std::ostream& out, const char* prompt, int& number) {
  for (;;) {
    out << prompt;
    in >> std::ws;
    if (in.eof()) return false;
    if (in >> number) return true;
    out << "Fatal error: Invalid input." << '\n';
    in.clear();
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
}

bool askAccount(std::istream& in, std::ostream& out) {
  int account = 0;
  for (;;) {
    if (!askNumber(in, out, "Enter account number: ", account)) return false;
    if (account >= 1000 && account <= 9999) return true;
    out << "Fatal error: Input should be 4 digits." << '\n';
  }
}

// The code an answer names: H, C or I, typed in either case. Nothing else
// names one, so any other byte gives '?'.
char codeNamedBy(char answer) {
  switch (answer) {
    case 'H':
    case 'h':
      return 'H';
    case 'C':
    case 'c':
      return 'C';
    case 'I':
    case 'i':
      return 'I';
    default:
      return '?';
  }
}

bool askTypeCode(std::istream& in, std::ostream& out, char& code) {
  for (;;) {
    out << "H - Home, C - Commercial, I - Industrial" << '\n';
    out << "Enter type code(H, C, I): ";
    char answer = ' ';
    if (!(in >> answer)) return false;
    code = codeNamedBy(answer);
    if (code != '?') return true;
    out << "Fatal error: Code unknown." << '\n';
  }
}

bool askGallons(std::istream& in, std::ostream& out, int& gallons) {
  for (;;) {
    if (!askNumber(in, out, "How many gallons were used: ", gallons)) return false;
    if (gallons > 0) return true;
    out << "Fatal error: Gallons should be non-zero and positive." << '\n';
  }
}

// base + units × rate, the product and then the sum each rounded once to a
// double. Each std::fma() rounds its exact result once, in software where
// the machine's arithmetic is wider (the x87), so this holds on every
// architecture without depending on how the machine rounds.
double chargeOf(double base, int units, double rate) {
  return std::fma(1.0, std::fma(static_cast<double>(units), rate, 0.0), base);
}

double costOf(char code, int gallons) {
  if (code == 'H') return chargeOf(15.0, gallons, 0.0005);
  if (code == 'C') {
    if (gallons <= 4000000) return 1000.0;
    return chargeOf(1000.0, gallons - 4000000, 0.00025);
  }
  if (gallons <= 4000000) return 1000.0;
  if (gallons <= 10000000) return 2000.0;
  return 3000.0;
}

}  // namespace

ReferenceRun waterbillReference(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  char code = ' ';
  int gallons = 0;
  if (!askAccount(in, out) || !askTypeCode(in, out, code) || !askGallons(in, out, gallons)) {
    out << '\n' << "Fatal error: Input ended before the bill was complete." << '\n';
    return {out.str(), false};
  }
  out << '\n' << "BILL INFORMATION" << '\n' << "Service Type : ";
  if (code == 'H') {
    out << "Home";
  } else if (code == 'C') {
    out << "Commercial";
  } else {
    out << "Industrial";
  }
  out << '\n' << "Gallons Used : " << gallons << '\n';
  out << "Total Cost   : $" << std::fixed << std::setprecision(2) << costOf(code, gallons) << '\n';
  return {out.str(), true};
}
