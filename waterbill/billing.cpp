// SPDX-License-Identifier: MIT
#include "waterbill/billing.hpp"

#include <iomanip>
#include <iostream>

#include "waterbill/console_input.hpp"
#include "waterbill/tariff.hpp"

namespace {

const char* serviceName(char typeCode) {
  switch (typeCode) {
    case 'C':
      return "Commercial";
    case 'H':
      return "Home";
    // 'I' lands here along with any unknown code; readTypeCode() accepts only H, C and I, so a
    // bill from the dialogue gets here only for 'I'.
    default:
      return "Industrial";
  }
}

}  // namespace

bool askAndPrintBill() {
  char typeCode = ' ';
  int gallonsUsed = 0;
  // || stops at the first question that fails, so no later one is asked once the input has ended.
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
  // Makes setprecision(2) count decimals, not significant digits: 500 gallons at home print as
  // $15.25, not $15.
  std::cout << std::fixed;
  std::cout << "Gallons Used : " << gallonsUsed << '\n';
  std::cout << "Total Cost   : $" << std::setprecision(2) << cost << '\n';
}
