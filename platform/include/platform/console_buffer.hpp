// SPDX-License-Identifier: MIT
// The one stream buffer behind both std::cin and std::cout of a program.
//
// It decides the two rules of the console that both dialogues rely on:
// - Output collects in memory and goes out only when the program is about
//   to wait for input (underflow), when the buffer is full (overflow), and
//   when it is flushed at exit (exitStatus() in console.hpp). A piped word
//   list costs a few large writes instead of one per line, and a person at
//   a terminal still sees every prompt before the program waits.
// - The end of the input is final: once a read has found it, nothing reads
//   again, so at a terminal one Ctrl-D ends the dialogue however often it
//   looks for more.
// After the first failed write nothing more is written and the rest of the
// input is dropped, so a dialogue ends at once instead of answering what
// nobody can see.
//
// Where the bytes come from and go to is left to readSome() and writeSome():
// the standard descriptors for the programs (console.cpp), scripted input
// for the fuzzers.
#pragma once

#include <array>
#include <cstddef>
#include <streambuf>

namespace platform {

class ConsoleBuffer : public std::streambuf {
 public:
  // Large enough that a piped word list costs few system calls: output goes
  // out in pieces as large as cat's.
  static constexpr std::size_t inputSize = std::size_t{1} << 16;
  static constexpr std::size_t outputSize = std::size_t{1} << 17;

  ConsoleBuffer();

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

  std::array<char, inputSize> input_;
  std::array<char, outputSize> output_;
  int writeError_ = 0;
  int readError_ = 0;
  bool inputEnded_ = false;
};

}  // namespace platform
