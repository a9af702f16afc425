// SPDX-License-Identifier: MIT
#include "waterbill/billing.hpp"

#include <iomanip>
#include <iostream>
#include <optional>

#include "waterbill/console_input.hpp"
#include "waterbill/tariff.hpp"

namespace {

// Asks until the answer has four digits; false when the input ends first.
// The number is only checked: it takes no part in the price and does not
// appear on the bill.
bool readAccountNumber() {
  bool answered = false;
  bool done = false;
  while (!done) {
    const std::optional<int> accountNumber = readInt("Enter account number: ");
    if (!accountNumber) {
      done = true;
    } else if (*accountNumber >= 1000 && *accountNumber <= 9999) {
      answered = true;
      done = true;
    } else {
      std::cout << "Fatal error: Input should be 4 digits." << '\n';
    }
  }
  return answered;
}

const char* serviceName(char typeCode) {
  switch (typeCode) {
    case 'C':
      return "Commercial";
    case 'H':
      return "Home";
    default:
      return "Industrial";
  }
}

}  // namespace

bool prepareBill() {
  char typeCode = ' ';
  int gallonsUsed = 0;
  if (!readAccountNumber() || !readTypeCode(typeCode) || !readGallons(gallonsUsed)) {
    std::cout << '\n' << "Fatal error: Input ended before the bill was complete." << '\n';
    return false;
  }
  printBill(computeCost(typeCode, gallonsUsed), typeCode, gallonsUsed);
  return true;
}

void printBill(double cost, char typeCode, int gallonsUsed) {
  std::cout << '\n';
  std::cout << "BILL INFORMATION" << '\n';
  std::cout << "Service Type : " << serviceName(typeCode) << '\n';
  std::cout << std::fixed;
  std::cout << "Gallons Used : " << gallonsUsed << '\n';
  std::cout << "Total Cost   : $" << std::setprecision(2) << cost << '\n';
}
