// SPDX-License-Identifier: MIT
// The one buffer behind a program's console: std::cin and std::cout read and
// write through it, and a dialogue may also scan its input area and fill its
// output area in bulk, without a stream call for each byte.
//
// It decides the rules of the console that both dialogues rely on:
// - Output collects in memory and goes out only when the program is about
//   to wait: before each read of input (readMore(), the one place it reads)
//   and before the closing pause waits for its key (pause.hpp, which
//   flushes std::cout before and after its text); when the output area is
//   full (roomToWrite(), write()); and at exit (finishConsole() in
//   console.hpp). A piped word list costs a few large writes instead of one
//   per line, and a person at a terminal still sees every prompt before the
//   program waits.
// - The end of the input is final: once a read has found it, nothing reads
//   again, so at a terminal one Ctrl-D ends the dialogue however often it
//   looks for more.
// - A failed write ends the dialogue: from then on nothing more is written,
//   pendingInput() is empty and readMore() false, so the dialogue's next look
//   at its input finds the end, instead of answering what nobody can see.
//   writeError() tells that end from the input's own.
//
// Where the bytes come from and go to is left to readSome() and writeSome():
// the standard descriptors for the programs (console.cpp), scripted input
// for the fuzzers.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <streambuf>
#include <string_view>

namespace platform {

class ConsoleBuffer : public std::streambuf {
 public:
  // Large enough that a piped word list costs few system calls. The output
  // area is as large as a Linux pipe holds: a write of that much into an
  // empty pipe returns at once, so the program goes on converting while the
  // reader reads, where a larger one would wait until the reader had
  // drained the pipe (bench/phoneword_bench.py measures the difference).
  static constexpr std::size_t inputSize = std::size_t{1} << 16;
  static constexpr std::size_t outputSize = std::size_t{1} << 16;

  ConsoleBuffer();
  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

  // The bytes read and not yet taken.
  std::string_view pendingInput() const {
    return {gptr(), static_cast<std::size_t>(egptr() - gptr())};
  }
  // Takes the first `count` bytes of pendingInput().
  void takeInput(std::size_t count) { gbump(static_cast<int>(count)); }
  // Writes out what is pending, then reads more input after what is still
  // pending, which must leave room for it: less than inputSize, as it is
  // wherever a dialogue has taken what it looked at. False, with
  // pendingInput() as it was, at the end of the input or after a read error
  // (where no room is left, ENOBUFS: the dialogue's fault, reported as a
  // read error rather than taken for the end); false, with pendingInput()
  // empty, once a write has failed.
  bool readMore();

  // The free part of the output area, at least `atLeast` bytes of it (up to
  // outputSize): when less is free, what is pending is written out first.
  // Empty once a write has failed.
  std::span<char> roomToWrite(std::size_t atLeast = 1) {
    if (static_cast<std::size_t>(epptr() - pptr()) < atLeast) writePending();
    return {pptr(), epptr()};
  }
  // Counts the first `count` bytes of roomToWrite() as written.
  void commitOutput(std::size_t count) { pbump(static_cast<int>(count)); }
  // Writes `text` into the output area, writing out what is pending
  // whenever the area fills.
  void write(std::string_view text) {
    if (text.size() <= static_cast<std::size_t>(epptr() - pptr())) {
      std::memcpy(pptr(), text.data(), text.size());
      commitOutput(text.size());
    } else {
      writeInPieces(text);
    }
  }

  // The errno of the first failed write or read, or 0.
  int writeError() const { return writeError_; }
  int readError() const { return readError_; }

 protected:
  // Reads up to `size` bytes: returns how many, 0 at the end of the input,
  // or -1 with errno set. Fewer bytes than asked is not the end.
  virtual long readSome(char* data, std::size_t size) = 0;
  // Writes up to `size` bytes: returns how many (at least 1), or -1 with
  // errno set.
  virtual long writeSome(const char* data, std::size_t size) = 0;

  int_type underflow() override;
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool writePending();
  void writeInPieces(std::string_view text);

  std::array<char, inputSize> input_;
  std::array<char, outputSize> output_;
  int writeError_ = 0;
  int readError_ = 0;
  bool inputEnded_ = false;
};

}  // namespace platform
