// SPDX-License-Identifier: MIT
// The one buffer behind a program's console: std::cin and std::cout read and
// write through it, and a dialogue may also scan its input area and fill its
// output area in bulk, without a stream call for each byte.
//
// Its rules, which both dialogues rely on:
// - Output collects in memory and goes out when a write needs more room than
//   is free (roomToWrite() asks for the room it needs; write() fills the area
//   first), before each read of input, on a flush (pubsync()) and not
//   otherwise: a prompt is out before the program waits for its answer, and a
//   piped word list costs a few large writes.
// - The end of the input is final: once a read has found it, nothing reads
//   again, so at a terminal one Ctrl-D ends the dialogue.
// - A failed write ends the dialogue: from then on nothing more is written,
//   pendingInput() is empty and readMore() false, so the dialogue finds the
//   end of its input instead of answering what nobody can see. writeError()
//   tells that end from the input's own.
//
// Where the bytes come from and go to is left to readSome() and writeSome().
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
  // Large enough that a piped word list costs few system calls; larger
  // areas were no faster (bench/phoneword_bench.py).
  static constexpr std::size_t inputSize = std::size_t{1} << 16;
  static constexpr std::size_t outputSize = std::size_t{1} << 16;
  // How many bytes past the pending input a scan may read, whatever they
  // hold, so that it may take the input a block at a time to its end.
  static constexpr std::size_t readAhead = 64;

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
  // pending. False, with pendingInput() as it was, at the end of the input
  // or after a read error, which a read into a full input area is too
  // (ENOBUFS); false, with pendingInput() empty, once a write has failed.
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

  // The errno of the write, and of the read, that failed, or 0: once one
  // has failed, no more are tried.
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

  // inputSize bytes that reads fill, and readAhead past them.
  std::array<char, inputSize + readAhead> input_{};
  std::array<char, outputSize> output_;
  int writeError_ = 0;
  int readError_ = 0;
  bool inputEnded_ = false;
};

}  // namespace platform
