// SPDX-License-Identifier: MIT
#include "waterbill/tariff.hpp"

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

}  // namespace

double computeCost(char typeCode, int gallons) {
  switch (typeCode) {
    case 'H':
      return homeBaseCharge + static_cast<double>(gallons) * homeRate;
    case 'C':
      if (gallons <= commercialThreshold) return commercialBaseCharge;
      return commercialBaseCharge +
             static_cast<double>(gallons - commercialThreshold) * commercialExcessRate;
    case 'I':
      if (gallons <= industrialFirstThreshold) return industrialFirstCharge;
      if (gallons <= industrialSecondThreshold) return industrialSecondCharge;
      return industrialThirdCharge;
    default:
      return 0.0;
  }
}
