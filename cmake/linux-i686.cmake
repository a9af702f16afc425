# SPDX-License-Identifier: MIT
# Cross compiling for 32-bit x86 (Debian's i386) with Debian's
# g++-i686-linux-gnu; the tests run under qemu-i386. Its baseline has no
# SSE2: floating point is the x87's, and no SSE2 code may be assumed.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CROSS_TRIPLET i686-linux-gnu)
set(CROSS_QEMU qemu-i386)
# Debian's i386 promises an i686, the Pentium Pro's instructions: CMOV, but
# no SSE, no SSE2 (nor MMX). qemu's default CPU has SSE2, so code that needs
# it would pass the tests there and die by SIGILL on the machines the
# package is for. The tests run on qemu's Pentium II instead, the i686 with
# MMX and without SSE: there qemu refuses SSE and SSE2 instructions (the
# test cpu.baseline holds it to that). A model with SSE alone would not do:
# on the Pentium III qemu runs SSE2 code too. Nor would any model catch
# MMX: qemu runs its instructions whatever the model.
set(CROSS_QEMU_CPU pentium2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
