// SPDX-License-Identifier: MIT
// A console for the unit tests, fed from strings.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_buffer.hpp"

namespace testing_console {

// A console whose reads hand over the given pieces, one a read, and whose
// writes are kept, or fail with ENOSPC once told to.
class PiecesConsole final : public platform::ConsoleBuffer {
 public:
  explicit PiecesConsole(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

  std::string written;
  int reads = 0;
  bool writesFail = false;

 protected:
  long readSome(char* data, std::size_t size) override {
    ++reads;
    if (pieces_.empty()) return 0;
    std::string& piece = pieces_.front();
    const std::size_t count = std::min(size, piece.size());
    std::memcpy(data, piece.data(), count);
    piece.erase(0, count);
    if (piece.empty()) pieces_.erase(pieces_.begin());
    return static_cast<long>(count);
  }
  long writeSome(const char* data, std::size_t size) override {
    if (writesFail) {
      errno = ENOSPC;
      return -1;
    }
    written.append(data, size);
    return static_cast<long>(size);
  }

 private:
  std::vector<std::string> pieces_;
};

// The buffer is as large as its areas: on the heap, not the stack.
inline std::unique_ptr<PiecesConsole> consoleOf(std::vector<std::string> pieces) {
  return std::make_unique<PiecesConsole>(std::move(pieces));
}

}  // namespace testing_console
