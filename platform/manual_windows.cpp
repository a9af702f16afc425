// SPDX-License-Identifier: MIT
#include "manual.hpp"

namespace platform {

// The package's README.txt, beside the .exe files, is their manual.
void writeManualPlace(std::ostream& out, std::string_view program) {
  out << "README.txt, beside " << program << ".exe";
}

}  // namespace platform
