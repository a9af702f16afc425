// SPDX-License-Identifier: MIT
// The water tariff: what one bill costs, by service type and gallons used.
//
//   H home        15.00 + 0.0005 per gallon
//   C commercial  1000.00 for up to 4 000 000 gallons, + 0.00025 per gallon above
//   I industrial  1000.00 up to 4 000 000, 2000.00 up to 10 000 000, 3000.00 above
#pragma once

// The cost in dollars for a type code of 'H', 'C' or 'I' and at least one
// gallon; 0.0 for any other code. It is not rounded to the cent, and it is
// the same double on every machine: the rate times the gallons it applies to
// (for commercial, those above 4 000 000), rounded to a double, plus the
// base charge, rounded to a double.
double computeCost(char typeCode, int gallons);
