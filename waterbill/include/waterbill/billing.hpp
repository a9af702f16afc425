// SPDX-License-Identifier: MIT
// The waterbill dialogue: one account, one service type, one bill.
#pragma once

// Asks for the account number, the type code and the gallons on std::cin
// and std::cout, then prints the bill. Returns false, with no bill, when the
// input ends before every question has its answer.
bool askAndPrintBill();

// Prints the bill block: an opening line end, the title, the service, the
// gallons and the cost to the cent.
void printBill(double cost, char typeCode, int gallonsUsed);
