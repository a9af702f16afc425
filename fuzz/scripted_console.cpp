// SPDX-License-Identifier: MIT
#include "scripted_console.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The input and the arrival of the last console made, for a crash to
// report: the run on it may have spoilt memory that only the end of the
// run trips on, after the console has gone. The input is its caller's.
struct Run {
  std::string_view input;
  const char* arrival;
};
// A null arrival means there is no run to report: so it stands before the first console is made,
// and stopOnFault() sets it back.
Run lastRun{{}, nullptr};

// Gives string literals, so that lastRun can keep the pointer for as long as the process runs and
// the crash handler can print it without building a string.
const char* nameOf(Arrival arrival) {
  switch (arrival) {
    case Arrival::whole:
      return "whole";
    case Arrival::lines:
      return "a line per read";
    case Arrival::bytes:
      return "a byte per read";
    case Arrival::pieces:
      return "in pieces";
  }
  return "?";
}

// FNV-1a over the bytes, then SplitMix64's finish, so that the low bits
// depend on every byte.
std::uint64_t hashOf(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (const char c : bytes) {
    // Without the cast, a byte of 128 or above would be sign-extended where char is signed, and
    // the same input would hash differently from machine to machine.
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
  }
  hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9;
  hash = (hash ^ (hash >> 27)) * 0x94d049bb133111eb;
  return hash ^ (hash >> 31);
}

}  // namespace

std::span<const Arrival> arrivalsFor(std::string_view input) {
  // Static, because the span returned refers to the array and outlives this call.
  static constexpr Arrival plain[] = {Arrival::whole, Arrival::lines};
  static constexpr Arrival withBytes[] = {Arrival::whole, Arrival::lines, Arrival::bytes};
  static constexpr Arrival withPieces[] = {Arrival::whole, Arrival::lines, Arrival::pieces};
  // The low two bits choose: 0 adds a byte per read, 1 adds pieces, and 2 and 3, half of the
  // hashes, leave the two plain arrivals.
  switch (hashOf(input) % 4) {
    case 0:
      return withBytes;
    case 1:
      return withPieces;
    default:
      return plain;
  }
}

ScriptedConsole::ScriptedConsole(std::string_view input, Arrival arrival,
                                 std::initializer_list<std::string_view> prompts,
                                 std::size_t expectedSize)
    : wholeInput_(input),
      input_(input),
      arrival_(arrival),
      prompts_(prompts),
      mostOutput_(expectedSize + outputSize) {
  lastRun = {input, nameOf(arrival)};
}

long ScriptedConsole::readSome(char* data, std::size_t size) {
  // A fault is only noted, and the read goes on, so the dialogue still comes to its own end before
  // stopOnFault() reports it. A later fault replaces an earlier one.
  if (endHandedOver_) fault_ = "read again after the end of the input";
  // output_ holds only what writeSome() has taken, so a prompt still waiting in the buffer counts
  // as not written.
  if (lineHandedOver_ && !endsOnPrompt())
    fault_ = "waited for a line before the prompt was written";
  std::size_t count = std::min(size, input_.size());
  if (arrival_ == Arrival::lines) {
    // The search stays within what this read may take. With "ab\ncd" and room for 64 bytes the
    // line end is at 2 and 3 bytes go over; a line longer than the room goes over in parts, and
    // only its last part sets lineHandedOver_.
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
  // Taking at most 3 bytes makes the caller meet short writes, after which it has to offer the
  // rest again.
  const std::size_t count = arrival_ == Arrival::bytes ? std::min<std::size_t>(size, 3) : size;
  // A refused write leaves nothing behind, so output_ never grows past mostOutput_, even for a
  // dialogue that would print forever.
  if (output_.size() + count > mostOutput_) {
    fault_ = "printed a whole output area more than the reference, and more to come";
    errno = EFBIG;
    return -1;
  }
  output_.append(data, count);
  return static_cast<long>(count);
}

namespace {

// The whitespace of the classic locale, at which a word ends.
bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// From "ab  #c" the pieces are "ab", "  #" and "c". Whitespace goes with what follows it, or makes
// the last piece by itself. When `most` runs out first, the piece ends there, even within a word.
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

namespace {

constexpr std::size_t mostQuoted = 600;

// `bytes` as a C string literal writes them, up to `most` of them.
std::string quoted(std::string_view bytes, std::size_t most) {
  std::string text = "\"";
  for (const char c : bytes.substr(0, most)) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\n') {
      text += "\\n";
    } else if (c == '"' || c == '\\') {
      text += {'\\', c};
    } else if (code >= 0x20 && code < 0x7f) {
      text += c;
    } else {
      // Three octal digits, which no digit after them can lengthen.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", code);
      text += escaped;
    }
  }
  // `most` counts bytes before escaping, so the text can be about four times as long. The dots
  // stand outside the closing quote, where they cannot be taken for input.
  text += bytes.size() > most ? "\"..." : "\"";
  return text;
}

}  // namespace

void stopOnFault(const ScriptedConsole& console, std::string_view expected, bool agrees) {
  const std::string& output = console.output();
  if (agrees && output == expected && console.fault().empty()) return;
  const std::string_view input = console.input();
  std::fprintf(stderr, "fed %s, %zu bytes: %s\n", nameOf(console.arrival()), input.size(),
               quoted(input, mostQuoted).c_str());
  if (!console.fault().empty()) std::fprintf(stderr, "%s\n", console.fault().c_str());
  if (output != expected) {
    // Where one text is the start of the other, this is the shorter one's length: "ab" against
    // "abc" gives 2.
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(output.begin(), output.end(), expected.begin(), expected.end()).first -
        output.begin());
    // Both excerpts start up to 80 bytes before the difference and run for 160, so a difference at
    // byte 200 is shown within bytes 120 to 279.
    const std::size_t from = at < 80 ? 0 : at - 80;
    std::fprintf(stderr,
                 "the output differs from the reference's at byte %zu:\n"
                 "  reference: ...%s\n"
                 "  program:   ...%s\n",
                 at, quoted(expected.substr(std::min(from, expected.size())), 160).c_str(),
                 quoted(std::string_view(output).substr(from), 160).c_str());
  } else if (!agrees) {
    std::fprintf(stderr, "the same output, but the run ended otherwise than the reference's\n");
  }
  // Said already: the trap is no crash for reportCrashes() to report.
  lastRun.arrival = nullptr;
  __builtin_trap();
}

namespace {

// What a crash handler may use: no allocation, no stdio, only write().
class CrashReport {
 public:
  void add(std::string_view text) {
    for (const char c : text) {
      // What no longer fits is dropped, so a report can be cut short but never written past its
      // end.
      if (length_ < sizeof text_) text_[length_++] = c;
    }
  }
  void addNumber(std::size_t number) {
    char digits[24];
    std::size_t count = 0;
    // The digits come out last first, 407 as 7, 0, 4, and are added in reverse. Testing after the
    // step lets 0 print as "0".
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count > 0) add({&digits[--count], 1});
  }
  // As quoted() writes them.
  void addQuoted(std::string_view bytes) {
    add("\"");
    for (const char c : bytes.substr(0, mostQuoted)) {
      const auto code = static_cast<unsigned char>(c);
      if (c == '\n') {
        add("\\n");
      } else if (c == '"' || c == '\\') {
        add("\\");
        add({&c, 1});
      } else if (code >= 0x20 && code < 0x7f) {
        add({&c, 1});
      } else {
        // Octal by shifts, as a handler may not call snprintf(): 0xe9 gives 3, 5 and 1.
        const char escaped[] = {'\\', static_cast<char>('0' + (code >> 6)),
                                static_cast<char>('0' + ((code >> 3) & 7)),
                                static_cast<char>('0' + (code & 7))};
        add({escaped, sizeof escaped});
      }
    }
    add(bytes.size() > mostQuoted ? "\"..." : "\"");
  }
  void write() const {
    std::size_t done = 0;
    while (done < length_) {
      // One call may take only part of the text, so the loop goes on from there; an error or a
      // count of 0 gives up, as nothing is left to report it to.
      const ssize_t count = ::write(STDERR_FILENO, text_ + done, length_ - done);
      if (count <= 0) return;
      done += static_cast<std::size_t>(count);
    }
  }

 private:
  // Room for the longest quotation, where each byte becomes a backslash and three digits, and for
  // the words around it.
  char text_[4 * mostQuoted + 200];
  std::size_t length_ = 0;
};

// Made before any crash, so that the handler makes nothing.
CrashReport report;

extern "C" void reportCrash(int signal) {
  if (lastRun.arrival != nullptr) {
    report.add("crashed in or just after the run fed ");
    report.add(lastRun.arrival);
    report.add(", ");
    report.addNumber(lastRun.input.size());
    report.add(" bytes: ");
    report.addQuoted(lastRun.input);
    report.add("\n");
    report.write();
  }
  // The handler was for once: the signal now ends the process.
  raise(signal);
}

}  // namespace

void reportCrashes() {
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) {
    struct sigaction action {};
    // With no new action, sigaction() only reads the present one. A second call of reportCrashes()
    // finds its own handler there and changes nothing.
    if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) continue;
    action.sa_handler = reportCrash;
    // SA_RESETHAND puts the default action back as the handler starts, and SA_NODEFER leaves the
    // signal unblocked, so that raise() in reportCrash() ends the process at once instead of
    // calling the handler again or waiting for its return.
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}
