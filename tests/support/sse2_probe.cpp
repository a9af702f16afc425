// SPDX-License-Identifier: MIT
// A program that needs SSE2, built with -msse2, for the test cpu.baseline of
// the i386 build: it must run on qemu's default CPU, and die by SIGILL on
// the one that the build's tests run on, which has no SSE2, as the machines
// that Debian's i386 is for have none.
#include <emmintrin.h>

#include <cstdio>

int main(int argc, char* /*argv*/[]) {
  __m128i sum = _mm_set1_epi32(argc);
  // Kept in an SSE register, so that the sum is SSE2's and no other.
  __asm__ volatile("" : "+x"(sum));
  sum = _mm_add_epi32(sum, sum);
  __asm__ volatile("" : "+x"(sum));
  std::printf("%d\n", _mm_cvtsi128_si32(sum));
  return 0;
}
