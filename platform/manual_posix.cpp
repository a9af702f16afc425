// SPDX-License-Identifier: MIT
#include "manual.hpp"

namespace platform {

void writeManualPlace(std::ostream& out, std::string_view program) { out << "man " << program; }

}  // namespace platform
