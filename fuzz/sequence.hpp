// SPDX-License-Identifier: MIT
// Pseudo-random numbers for the generated inputs: SplitMix64, the same
// sequence on every machine, unlike the distributions of <random>.
#pragma once

#include <cstddef>
#include <cstdint>

class Sequence {
 public:
  explicit Sequence(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  // A number from 0 to `count` - 1.
  std::size_t below(std::size_t count) { return static_cast<std::size_t>(next() % count); }
  bool oneIn(std::size_t count) { return below(count) == 0; }
  template <typename T, std::size_t size>
  const T& pick(const T (&items)[size]) {
    return items[below(size)];
  }

 private:
  std::uint64_t state_;
};
