# SPDX-License-Identifier: MIT
# What every cross build for another Linux architecture shares, included by
# its toolchain file (linux-aarch64.cmake, linux-i686.cmake,
# linux-s390x.cmake) once that has set CROSS_TRIPLET, the GNU triplet of
# Debian's cross compiler (package g++-TRIPLET), and CROSS_QEMU, the
# qemu-user program that runs the target's code (package qemu-user), and
# where the architecture's baseline is below qemu's default CPU,
# CROSS_QEMU_CPU, the model that qemu-user is to emulate (`qemu-i386 -cpu
# help` lists them).
#
# The target's libraries are Debian's cross packages under /usr/TRIPLET, and
# the tests run the programs under qemu-user with that folder as the root of
# their dynamic loader.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(CROSS_QEMU_PROGRAM ${CROSS_QEMU})
if(CROSS_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU_PROGRAM} -L /usr/${CROSS_TRIPLET})
  if(CROSS_QEMU_CPU)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${CROSS_QEMU_CPU})
  endif()
endif()
