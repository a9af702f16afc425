# SPDX-License-Identifier: MIT
# Cross compiling for 32-bit x86 (Debian's i386) with Debian's
# g++-i686-linux-gnu; the tests run under qemu-i386. Its baseline has no
# SSE2: floating point is the x87's, and no SSE2 code may be assumed.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CROSS_TRIPLET i686-linux-gnu)
set(CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
