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
#include <span>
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

// The arrivals a fuzzer feeds `input` by, of the dialogue's many runs a
// second: whole and a line per read, always; a byte per read and in pieces,
// which cost a read for each byte or each word, each for a quarter of the
// inputs. Which quarter is decided by a hash of the input's bytes alone, so
// that an input that failed fails again by the same arrivals when it is run
// once more, by libFuzzer or by the replay.
std::span<const Arrival> arrivalsFor(std::string_view input);

class ScriptedConsole final : public platform::ConsoleBuffer {
 public:
  // `prompts`: what the output may end with whenever the dialogue waits for
  // a new line of input. `expectedSize`: how much the reference prints for
  // `input`; a run that prints a whole output area more is taken for one
  // that would never end, and its writes fail, which ends the dialogue.
  ScriptedConsole(std::string_view input, Arrival arrival,
                  std::initializer_list<std::string_view> prompts, std::size_t expectedSize);

  const std::string& output() const { return output_; }
  std::string_view input() const { return wholeInput_; }
  Arrival arrival() const { return arrival_; }

  // Empty while the dialogue kept the console's promises: where the input
  // arrives a line at a time, each read that followed a whole line found the
  // output ending with one of `prompts`; nothing read again after the end of
  // the input; and the output never ran a whole output area past the
  // reference's. Otherwise, what went wrong.
  const std::string& fault() const { return fault_; }

 protected:
  long readSome(char* data, std::size_t size) override;
  long writeSome(const char* data, std::size_t size) override;

 private:
  bool endsOnPrompt() const;
  // How much of the input, up to `most` bytes, the next read of
  // Arrival::pieces hands over.
  std::size_t pieceLength(std::size_t most) const;

  std::string_view wholeInput_;
  std::string_view input_;
  Arrival arrival_;
  std::vector<std::string_view> prompts_;
  std::size_t mostOutput_;
  std::string output_;
  std::string fault_;
  bool lineHandedOver_ = false;
  bool endHandedOver_ = false;
};

// Ends the run, with what went wrong on standard error (the arrival, the
// input, and where the output first left the reference's), when the run on
// `console` broke one of its promises (fault()), did not print `expected`,
// or, as `agrees` says, ended otherwise than the reference did.
void stopOnFault(const ScriptedConsole& console, std::string_view expected, bool agrees = true);

// Makes a crash of a dialogue say what it ran on: for each signal of a
// crash that nothing reports yet (whose action is still the default, where
// no sanitizer has taken it), a handler that prints the arrival and the
// input of the last console made, in whose run or just after which the
// crash came, then ends the process by the same signal. For the replay;
// libFuzzer reports a crash itself and keeps its input.
void reportCrashes();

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
