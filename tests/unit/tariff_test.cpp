// SPDX-License-Identifier: MIT
#include "waterbill/tariff.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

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

}  // namespace
