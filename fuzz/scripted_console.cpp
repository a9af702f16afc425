// SPDX-License-Identifier: MIT
#include "scripted_console.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

ScriptedConsole::ScriptedConsole(std::string_view input, Arrival arrival,
                                 std::initializer_list<std::string_view> prompts)
    : input_(input), arrival_(arrival), prompts_(prompts) {}

long ScriptedConsole::readSome(char* data, std::size_t size) {
  if (endHandedOver_) fault_ = "read again after the end of the input";
  if (lineHandedOver_ && !endsOnPrompt())
    fault_ = "waited for a line before the prompt was written";
  std::size_t count = std::min(size, input_.size());
  if (arrival_ == Arrival::lines) {
    const std::size_t lineEnd = input_.substr(0, count).find('\n');
    if (lineEnd != std::string_view::npos) count = lineEnd + 1;
  } else if (arrival_ == Arrival::bytes) {
    count = std::min<std::size_t>(count, 1);
  } else if (arrival_ == Arrival::pieces) {
    count = pieceLength(count);
  }
  std::memcpy(data, input_.data(), count);
  lineHandedOver_ = arrival_ == Arrival::lines && count > 0 && data[count - 1] == '\n';
  endHandedOver_ = count == 0;
  input_.remove_prefix(count);
  return static_cast<long>(count);
}

long ScriptedConsole::writeSome(const char* data, std::size_t size) {
  const std::size_t count = arrival_ == Arrival::bytes ? std::min<std::size_t>(size, 3) : size;
  output_.append(data, count);
  return static_cast<long>(count);
}

namespace {

// The whitespace of the classic locale, at which a word ends.
bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::size_t ScriptedConsole::pieceLength(std::size_t most) const {
  std::size_t length = 0;
  while (length < most) {
    const char c = input_[length++];
    const bool wordEnds =
        !isWhitespace(c) && (length == input_.size() || isWhitespace(input_[length]));
    if (c == '#' || wordEnds) break;
  }
  return length;
}

bool ScriptedConsole::endsOnPrompt() const {
  return std::any_of(prompts_.begin(), prompts_.end(),
                     [this](std::string_view prompt) { return output_.ends_with(prompt); });
}

void stopOnFault(const ScriptedConsole& console, Arrival arrival, bool matchesReference) {
  if (matchesReference && console.fault().empty()) return;
  std::fprintf(stderr, "arrival %d: %s\n", static_cast<int>(arrival),
               console.fault().empty() ? "the output differs from the reference's"
                                       : console.fault().c_str());
  __builtin_trap();
}
