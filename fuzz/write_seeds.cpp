// SPDX-License-Identifier: MIT
// Writes the fuzzers' seeds, each of the same few shapes in two sizes:
// - seeds/PROGRAM/NAME, of a few hundred bytes, for libFuzzer to start from
//   and make its own inputs of, many a second;
// - edges/PROGRAM/NAME, sized from the console buffer's own sizes, so that it
//   fills the output area between two reads, or crosses the input area,
//   whatever those sizes become: inputs that reach the buffer's edges at
//   once, which libFuzzer's own small inputs never reach. They are replayed
//   once, fed in every way (replay.cpp), not mutated.
//
// usage: write_seeds PATH...
// Each PATH ends in seeds/PROGRAM/NAME or edges/PROGRAM/NAME, one of those
// below; it is written, with its folders.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/console_buffer.hpp"

namespace {

using platform::ConsoleBuffer;

std::string repeated(std::string_view text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

// How large a seed is: how many short answers, each of which prints some 80
// or 90 bytes, and how many bytes an input of long lines or a long word has.
struct Scale {
  std::size_t answers;
  std::size_t bytes;
};

// A few hundred bytes: past several of the scan's 64-byte windows, and far
// into the blocks a word's letters go by once it has run past one.
constexpr Scale small{40, 300};
// A word of one letter prints some 80 bytes, an unknown type code some 90:
// a sixteenth of the output area's count of them, read at once, fills that
// area several times over before the next read. Inputs of more than twice
// the input area take three reads or more.
constexpr Scale edges{ConsoleBuffer::outputSize / 16, 2 * ConsoleBuffer::inputSize};

// The seed `name` ("PROGRAM/NAME") at `scale`; empty for an unknown name.
std::string seedOf(std::string_view name, const Scale& scale) {
  if (name == "phoneword/short-words") return repeated("a ", scale.answers) + "#\n";
  if (name == "phoneword/word-lines")
    return repeated("painter hello quiz\n", scale.bytes / 19 + 1) + "#\n";
  if (name == "phoneword/long-word") {
    const std::string word(scale.bytes, 'k');
    return word + "q " + word + "\n";
  }
  if (name == "waterbill/unknown-codes")
    return "1234\n" + repeated("x\n", scale.answers) + "h\n1000\n";
  if (name == "waterbill/wrong-accounts")
    return repeated("12345\n", scale.bytes / 6 + 1) + "1234\nc\n4000500\n";
  return "";
}

bool writeSeed(const std::filesystem::path& path) {
  const std::filesystem::path program = path.parent_path();
  const std::string kind = program.parent_path().filename().string();
  const std::string name = program.filename().string() + "/" + path.filename().string();
  const std::string seed = kind == "seeds"   ? seedOf(name, small)
                           : kind == "edges" ? seedOf(name, edges)
                                             : "";
  if (seed.empty()) {
    std::fprintf(stderr, "write_seeds: no seed is called %s\n", path.c_str());
    return false;
  }
  std::filesystem::create_directories(program);
  std::ofstream file(path, std::ios::binary);
  file << seed;
  if (!file.flush()) std::fprintf(stderr, "write_seeds: cannot write %s\n", path.c_str());
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: write_seeds PATH...\n");
    return 2;
  }
  bool written = true;
  for (int i = 1; i < argc; ++i) written = writeSeed(argv[i]) && written;
  return written ? 0 : 1;
}
