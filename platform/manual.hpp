// SPDX-License-Identifier: MIT
// Where the manual of a program is, as --help names it, one file for each
// platform (manual_posix.cpp, manual_windows.cpp), chosen in CMakeLists.txt.
#pragma once

#include <ostream>
#include <string_view>

namespace platform {

// Writes where the manual of `program` is: "man phoneword", or on Windows
// "README.txt, beside phoneword.exe".
void writeManualPlace(std::ostream& out, std::string_view program);

}  // namespace platform
