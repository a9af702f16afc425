// SPDX-License-Identifier: MIT
#include "waterbill/tariff.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>

namespace {

struct CostCase {
  char typeCode;
  int gallons;
  double expected;
};

// Names each case in the test list, as "H with 1000 gallons".
void PrintTo(const CostCase& bill, std::ostream* out) {
  *out << bill.typeCode << " with " << bill.gallons << " gallons";
}

class ComputeCostTest : public testing::TestWithParam<CostCase> {};

// Compared exactly: each is the double nearest the tariff's decimal result,
// which is what the bill rounds from.
TEST_P(ComputeCostTest, PricesEveryBandEdge) {
  const CostCase& bill = GetParam();
  EXPECT_EQ(computeCost(bill.typeCode, bill.gallons), bill.expected)
      << bill.typeCode << " with " << bill.gallons << " gallons";
}

constexpr int mostGallons = std::numeric_limits<int>::max();

INSTANTIATE_TEST_SUITE_P(Home, ComputeCostTest,
                         testing::Values(CostCase{'H', 1, 15.0005}, CostCase{'H', 250, 15.125},
                                         CostCase{'H', 1000, 15.5}, CostCase{'H', 1250, 15.625},
                                         CostCase{'H', mostGallons, 1073756.8235}));

INSTANTIATE_TEST_SUITE_P(Commercial, ComputeCostTest,
                         testing::Values(CostCase{'C', 1, 1000.0}, CostCase{'C', 4000000, 1000.0},
                                         CostCase{'C', 4000001, 1000.00025},
                                         CostCase{'C', 4000500, 1000.125},
                                         CostCase{'C', 8000000, 2000.0},
                                         CostCase{'C', mostGallons, 536870.91175}));

INSTANTIATE_TEST_SUITE_P(Industrial, ComputeCostTest,
                         testing::Values(CostCase{'I', 1, 1000.0}, CostCase{'I', 4000000, 1000.0},
                                         CostCase{'I', 4000001, 2000.0},
                                         CostCase{'I', 10000000, 2000.0},
                                         CostCase{'I', 10000001, 3000.0},
                                         CostCase{'I', mostGallons, 3000.0}));

struct CentsCase {
  char typeCode;
  int gallons;
  const char* cents;  // the cost as the bill prints it
};

void PrintTo(const CentsCase& bill, std::ostream* out) {
  *out << bill.typeCode << " with " << bill.gallons << " gallons";
}

class PrintedCentsTest : public testing::TestWithParam<CentsCase> {};

// Costs whose double lies just above or below a half cent, where computing
// with more precision than a double, as the x87 of 32-bit x86 does, prints
// the neighbouring cent. In double arithmetic 4230 x 0.0005 is the double
// nearest 2.115, 2.1e-16 above it, and the cost 17.115000000000002; kept to
// a 64-bit significand, the product is only 4.4e-17 above 2.115, and the cost
// then rounds to the double nearest 17.115, which lies below it. The last
// four still came out wrong with every result stored as a double
// (-ffloat-store), which rounds the product twice.
TEST_P(PrintedCentsTest, PrintsTheCentsOfDoubleArithmetic) {
  const CentsCase& bill = GetParam();
  std::ostringstream printed;
  printed << std::fixed << std::setprecision(2) << computeCost(bill.typeCode, bill.gallons);
  EXPECT_EQ(printed.str(), bill.cents);
}

INSTANTIATE_TEST_SUITE_P(
    NearHalfCent, PrintedCentsTest,
    testing::Values(CentsCase{'H', 4230, "17.12"}, CentsCase{'H', 7410, "18.70"},
                    CentsCase{'C', 4512940, "1128.24"}, CentsCase{'C', 4885980, "1221.49"},
                    CentsCase{'H', 68350, "49.18"}, CentsCase{'H', 95490, "62.74"},
                    CentsCase{'H', 763670, "396.83"}, CentsCase{'H', 4371150, "2200.58"}));

}  // namespace
