# SPDX-License-Identifier: MIT
# The flags of the project's own targets: each of them links the interface
# target project_flags, which gets them here. Three come from elsewhere,
# each where its reason lies: the sanitizers of the check-sanitize build from
# its preset (CMakePresets.json), -static for the Windows programs from the
# MinGW-w64 toolchain file (cmake/mingw-w64-x86_64.cmake), and the libFuzzer
# runtime of the fuzzers from fuzz/CMakeLists.txt.
#
# There is no whole-program optimisation: with it GCC copied each of
# phoneword's prompts with `rep movs`, and a piped word list went slower.
add_library(project_flags INTERFACE)

if(BUILD_FUZZERS)
  # Coverage for the fuzzers in everything they link (fuzz/CMakeLists.txt).
  target_compile_options(project_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# These flags are g++'s and clang++'s, the compilers the presets build with
# (MinGW-w64's g++ for Windows); another compiler is refused here rather than
# handed flags it does not know.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER_ID} is not supported: build with g++ or clang++")
endif()
target_compile_options(project_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  # Money is plain IEEE double: no fused multiply-add, no relaxed floating
  # point. (On the x87 of i386 that is not enough for the same cents
  # everywhere: waterbill/tariff.cpp sets its precision as well.)
  -ffp-contract=off -fno-fast-math
  $<$<BOOL:${WARNINGS_AS_ERRORS}>:-Werror>)

# MinGW-w64's ld writes the time of the link into each .exe's PE header, and
# the header's checksum covers it, so two links of the same objects differ:
# the stamp is 0 instead, and the checksum follows from the bytes alone. (A
# stripped install, as cpack's, has strip write SOURCE_DATE_EPOCH there:
# cmake/reproducible-packages.cmake.)
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_link_options(project_flags INTERFACE LINKER:--no-insert-timestamp)
endif()

# Hardening on Linux, as Debian 13's dpkg-buildflags gives it under
# hardening=+all, in every build type (tests/system/build_flags_test.py).
# A flag of the same kind that a packager passes in CMAKE_CXX_FLAGS or
# CMAKE_EXE_LINKER_FLAGS takes precedence: ours is left out, since ours
# would come after it on the command line, where the last one counts.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # PIE is one choice for the compiler and the linker: objects made without
  # it do not link into a PIE, so a packager's flag of either leaves both to
  # the packager (and to the compiler's default).
  if(NOT CMAKE_CXX_FLAGS MATCHES "(^| )-f(no-)?(pie|PIE|pic|PIC)( |$)" AND
     NOT CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-(no-|static-)?pie( |$)")
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  endif()

  if(NOT CMAKE_CXX_FLAGS MATCHES "(^| )-W(no-)?format(=[0-9]+)?( |$)")
    target_compile_options(project_flags INTERFACE -Wformat)
  endif()
  # Without -Wformat, g++ refuses -Werror=format-security ("ignored without
  # -Wformat", an error): a packager's -Wno-format leaves it out too.
  if(NOT CMAKE_CXX_FLAGS MATCHES "format-security|(^| )-Wno-format( |$)")
    target_compile_options(project_flags INTERFACE -Werror=format-security)
  endif()
  if(NOT CMAKE_CXX_FLAGS MATCHES "-f(no-)?stack-protector")
    target_compile_options(project_flags INTERFACE -fstack-protector-strong)
  endif()
  # Debian 13's defaults add these, where the compiler has them for the
  # target: stack clash protection, and control-flow protection, which is
  # -fcf-protection on amd64 and branch protection on arm64.
  include(CheckCXXCompilerFlag)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-f(no-)?stack-clash-protection")
    check_cxx_compiler_flag(-fstack-clash-protection has_stack_clash_protection)
    if(has_stack_clash_protection)
      target_compile_options(project_flags INTERFACE -fstack-clash-protection)
    endif()
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(control_flow_protection -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(control_flow_protection -mbranch-protection=standard)
  endif()
  if(control_flow_protection AND NOT CMAKE_CXX_FLAGS MATCHES "-f(no-)?cf-protection|-mbranch-protection=")
    check_cxx_compiler_flag(${control_flow_protection} has_control_flow_protection)
    if(has_control_flow_protection)
      target_compile_options(project_flags INTERFACE ${control_flow_protection})
    endif()
  endif()
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    # The checks need optimisation; without it glibc only warns.
    target_compile_definitions(project_flags INTERFACE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
  if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "relro")
    target_link_options(project_flags INTERFACE LINKER:-z,relro)
  endif()
  if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-z,?(now|lazy)")
    target_link_options(project_flags INTERFACE LINKER:-z,now)
  endif()
endif()
