// SPDX-License-Identifier: MIT
#include "waterbill/tariff.hpp"

#include <cfloat>

// Doubles computed on the x87: 32-bit x86 without SSE2 arithmetic.
#if defined(__i386__) && defined(__GNUC__) && FLT_EVAL_METHOD != 0
#define DOUBLES_ON_X87 1
#endif

namespace {

constexpr double homeBaseCharge = 15.0;
constexpr double homeRate = 0.0005;

constexpr int commercialThreshold = 4000000;
constexpr double commercialBaseCharge = 1000.0;
constexpr double commercialExcessRate = 0.00025;

constexpr int industrialFirstThreshold = 4000000;
constexpr int industrialSecondThreshold = 10000000;
constexpr double industrialFirstCharge = 1000.0;
constexpr double industrialSecondCharge = 2000.0;
constexpr double industrialThirdCharge = 3000.0;

// base + units × rate in double arithmetic: the product rounded to a double,
// then the sum, so that every build prints the same cents.
double charge(double base, int units, double rate) {
  double amount = static_cast<double>(units);
#if DOUBLES_ON_X87
  // Here the x87 rounds each result to a 64-bit significand and keeps it
  // so until it is stored: rounded to a double only then, or not at all, a
  // cost can land on the other side of a half cent. Set to double precision
  // (bits 8-9 of the control word), the x87 rounds each operation once, to
  // 53 bits, as double arithmetic does; its wider exponent would matter only
  // below or above the range of double, which no bill reaches. `amount`
  // passes through each fldcw, so that the arithmetic stays between the two.
  unsigned short saved = 0;
  __asm__ volatile("fnstcw %0" : "=m"(saved));
  const auto doublePrecision = static_cast<unsigned short>((saved & ~0x300) | 0x200);
  __asm__ volatile("fldcw %1" : "+m"(amount) : "m"(doublePrecision));
#endif
  amount = base + amount * rate;
#if DOUBLES_ON_X87
  __asm__ volatile("fldcw %1" : "+m"(amount) : "m"(saved));
#endif
  return amount;
}

}  // namespace

double computeCost(char typeCode, int gallons) {
  switch (typeCode) {
    case 'H':
      return charge(homeBaseCharge, gallons, homeRate);
    case 'C':
      if (gallons <= commercialThreshold) return commercialBaseCharge;
      return charge(commercialBaseCharge, gallons - commercialThreshold, commercialExcessRate);
    case 'I':
      if (gallons <= industrialFirstThreshold) return industrialFirstCharge;
      if (gallons <= industrialSecondThreshold) return industrialSecondCharge;
      return industrialThirdCharge;
    default:
      return 0.0;
  }
}
