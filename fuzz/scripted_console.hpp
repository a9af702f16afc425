// SPDX-License-Identifier: MIT
// The programs' own console buffer (platform/console_buffer.hpp), fed from a
// string instead of descriptor 0 and writing into a string instead of
// descriptor 1, so that a fuzzer runs a dialogue through the same buffering,
// flushing and end-of-input rules as the programs do.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <ios>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_buffer.hpp"

// How the input arrives, as it does from each kind of producer.
enum class Arrival {
  whole,   // as much as each read asks for, as from a file
  lines,   // one line per read, as from a terminal
  bytes,   // one byte per read, as from a slow pipe; output is taken a few
           // bytes per write
  pieces,  // each read ends after a word's last byte or after a '#', as a
           // slow writer's pieces may: a '#' at the end of a read leaves
           // the program a byte pending when it reads again
};

inline constexpr Arrival everyArrival[] = {Arrival::whole, Arrival::lines, Arrival::bytes,
                                           Arrival::pieces};

class ScriptedConsole final : public platform::ConsoleBuffer {
 public:
  // `prompts`: what the output may end with whenever the dialogue waits for
  // a new line of input.
  ScriptedConsole(std::string_view input, Arrival arrival,
                  std::initializer_list<std::string_view> prompts);

  const std::string& output() const { return output_; }

  // Empty while the dialogue kept the console's promises: each read that
  // followed a whole line found every prompt already written, and nothing
  // read again after the end of the input. Otherwise, what went wrong.
  const std::string& fault() const { return fault_; }

 protected:
  long readSome(char* data, std::size_t size) override;
  long writeSome(const char* data, std::size_t size) override;

 private:
  bool endsOnPrompt() const;
  // How much of the input, up to `most` bytes, the next read of
  // Arrival::pieces hands over.
  std::size_t pieceLength(std::size_t most) const;

  std::string_view input_;
  Arrival arrival_;
  std::vector<std::string_view> prompts_;
  std::string output_;
  std::string fault_;
  bool lineHandedOver_ = false;
  bool endHandedOver_ = false;
};

// Ends the fuzzer, with a line on standard error that says what went wrong,
// when the run on `console` broke one of its promises (fault()) or did not
// print what the reference did.
void stopOnFault(const ScriptedConsole& console, Arrival arrival, bool matchesReference);

// Runs `dialogue`, a dialogue of the stream layer, with std::cin and
// std::cout on `console`, as a program's main does after
// platform::attachConsole(), then flushes as platform::finishConsole() does.
// Each run starts with fresh stream states.
template <typename Dialogue>
auto runDialogue(ScriptedConsole& console, Dialogue dialogue) {
  struct Attached {
    explicit Attached(ScriptedConsole& buffer)
        : input(std::cin.rdbuf(&buffer)), output(std::cout.rdbuf(&buffer)) {
      std::cin.clear();
      std::cout.clear();
      std::cout.copyfmt(std::ios(nullptr));
      std::cin.tie(nullptr);
    }
    ~Attached() {
      std::cout.flush();
      std::cin.rdbuf(input);
      std::cout.rdbuf(output);
    }
    std::streambuf* input;
    std::streambuf* output;
  };
  const Attached attached(console);
  return dialogue();
}
