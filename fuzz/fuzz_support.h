// What the libFuzzer targets share: the check that stops a run, the input as
// text, and the one way every target cuts its input into the pieces its
// consumer reads (so that a crash found by one target reads the same in
// another's terms). Each target is built with clang, ASan and UBSan (see
// fuzz/CMakeLists.txt); a failed check aborts, and libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz: check failed: %s\n", what);
    std::abort();
  }
}

inline std::string_view text(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input as it arrives in reads: each piece is 1 to `longest` bytes long,
// its length taken from its own first byte; a piece whose first byte is even
// comes after a pause (the consumer's timeout, where it has one). The
// pieces cover the input in order, every byte once.
class Pieces {
 public:
  Pieces(std::string_view input, std::size_t longest) : input_(input), longest_(longest) {}

  struct Piece {
    std::string_view bytes;
    bool after_pause;
  };
  // The next piece; false when the input is used up.
  bool next(Piece& piece) {
    if (at_ >= input_.size()) return false;
    const auto first = static_cast<uint8_t>(input_[at_]);
    const std::size_t length = 1 + first % longest_;
    piece.bytes = input_.substr(at_, length);
    piece.after_pause = first % 2 == 0;
    at_ += piece.bytes.size();
    return true;
  }

 private:
  std::string_view input_;
  std::size_t longest_;
  std::size_t at_ = 0;
};

// Takes the leading bytes of an input as parameters; a missing byte reads 0.
class Header {
 public:
  explicit Header(std::string_view& input) : input_(input) {}
  uint8_t byte() {
    if (input_.empty()) return 0;
    const auto b = static_cast<uint8_t>(input_[0]);
    input_.remove_prefix(1);
    return b;
  }

 private:
  std::string_view& input_;
};

}  // namespace fuzz
