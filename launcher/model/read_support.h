// What the model readers (STL, PLY, glTF) share: their one-line messages,
// quoting a word of the file, decimal numbers read the one way text numbers
// are read everywhere (the float nearest to the decimal written, C locale),
// words of a text file with their line numbers, and progress now and then.
// Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/model/mesh.h"

namespace model_read {

// The message of the first fault, one line naming the file: "PATH:LINE:
// what", "PATH: byte N: what" or "PATH: what". Each returns false, so that
// a reader can `return fail.at_line(...)`.
class Fail {
 public:
  Fail(const std::string& path, std::string& error) : path_(path), error_(error) {}
  bool at_line(std::size_t line, const std::string& what) const;
  bool at_byte(std::size_t byte, const std::string& what) const;
  bool file(const std::string& what) const;
  // "LABEL: byte N: what", for bytes of a file the file names (a glTF's
  // buffer), LABEL saying whose.
  bool at_byte_of(const std::string& label, std::size_t byte, const std::string& what) const;
  const std::string& path() const { return path_; }

 private:
  const std::string& path_;
  std::string& error_;
};

// A word of the file in single quotes, unprintable bytes as \xNN, cut at 40
// characters.
std::string quoted(std::string_view word);

// a in any case equals upper, written in capitals.
bool equal_nocase(std::string_view a, std::string_view upper);

// "1 vertex", "2 vertices".
std::string plural(std::size_t n, const char* one, const char* many);

// The float nearest to a plain decimal ([+-] digits [. digits] [e [+-]
// digits], or .digits); false with why set ("'x' is not a number", "... is
// not a finite number", hexadecimal refused).
bool parse_float(std::string_view word, float& value, std::string& why);
// The same as a double (PLY's double properties written in text).
bool parse_double(std::string_view word, double& value, std::string& why);
// A whole number in decimal, an optional sign, at most 18 digits.
bool parse_integer(std::string_view word, int64_t& value);

// The words of a text, one after another, with the line each is on (from 1).
// Space, tabs, '\r', '\v' and '\f' separate words; '\n' ends a line.
class Words {
 public:
  explicit Words(std::string_view text, std::size_t from = 0, std::size_t line = 1)
      : text_(text), at_(from), line_(line) {}
  // The next word, on any line; false at the end of the text.
  bool next(std::string_view& word);
  // Past the rest of the current line.
  void skip_line();
  std::size_t line() const { return line_; }  // the line of the word last read
  std::size_t offset() const { return at_; }
  bool at_end();  // nothing but space is left

 private:
  std::string_view text_;
  std::size_t at_;
  std::size_t line_;
};

// Calls source.progress with the share done, about every 1 % of `total`
// (and at least every 4 MB), never per element: at() is a compare.
class ProgressEvery {
 public:
  ProgressEvery(const Progress& progress, std::size_t total);
  void at(std::size_t done) {
    if (done >= next_) report(done);
  }

 private:
  void report(std::size_t done);
  const Progress& progress_;
  std::size_t total_;
  std::size_t step_;
  std::size_t next_;
};

// Little- and big-endian numbers at p.
inline uint16_t le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t le64(const unsigned char* p) {
  return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32;
}
inline uint16_t be16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}
inline uint64_t be64(const unsigned char* p) {
  return static_cast<uint64_t>(be32(p)) << 32 | static_cast<uint64_t>(be32(p + 4));
}

// The file's size against max_model_file_bytes: false with the message.
bool within_file_limit(const ModelSource& source, const Fail& fail);

}  // namespace model_read
