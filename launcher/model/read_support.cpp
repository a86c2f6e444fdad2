// What the model readers share; see read_support.h. Numbers go through
// std::from_chars where the library has it for floating point, else the C
// library's strtof and strtod, after a check of our own that they are plain
// decimals (the program never sets a locale, so the decimal point is '.';
// hexadecimal, infinities and NaN, which strtof would take, are refused
// first).
#include "launcher/model/read_support.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace model_read {

bool Fail::at_line(std::size_t line, const std::string& what) const {
  error_ = path_ + ":" + std::to_string(line) + ": " + what;
  return false;
}

bool Fail::at_byte(std::size_t byte, const std::string& what) const {
  error_ = path_ + ": byte " + std::to_string(byte) + ": " + what;
  return false;
}

bool Fail::at_byte_of(const std::string& label, std::size_t byte, const std::string& what) const {
  error_ = label + ": byte " + std::to_string(byte) + ": " + what;
  return false;
}

bool Fail::file(const std::string& what) const {
  error_ = path_ + ": " + what;
  return false;
}

std::string quoted(std::string_view word) {
  std::string out = "'";
  for (char c : word.substr(0, 40)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  if (word.size() > 40) out += "...";
  return out + "'";
}

bool equal_nocase(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != upper[i]) return false;
  }
  return true;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool plain_decimal(std::string_view w) {
  std::size_t i = 0;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < w.size() && is_digit(w[i]))
    ++i, ++digits;
  if (i < w.size() && w[i] == '.') {
    ++i;
    while (i < w.size() && is_digit(w[i]))
      ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
    ++i;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < w.size() && is_digit(w[i]))
      ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == w.size();
}

bool why_not_decimal(std::string_view w, std::string& why) {
  std::string_view bare = w;
  if (!bare.empty() && (bare[0] == '+' || bare[0] == '-')) bare.remove_prefix(1);
  if (equal_nocase(bare, "INF") || equal_nocase(bare, "INFINITY") || equal_nocase(bare, "NAN") ||
      (bare.size() > 3 && equal_nocase(bare.substr(0, 4), "NAN("))) {
    why = quoted(w) + " is not a finite number";
  } else if (bare.size() > 1 && bare[0] == '0' && (bare[1] == 'x' || bare[1] == 'X')) {
    why = quoted(w) + " is hexadecimal: write numbers in decimal";
  } else {
    why = quoted(w) + " is not a number";
  }
  return false;
}

// The word as a C string: on the stack when short, as nearly all are.
// Where the library has std::from_chars for floating point (libstdc++; not
// the page's libc++), it reads the word in place, a few times faster than
// strtof; both give the nearest value. What it does not take whole (a value
// beyond the range, or below it) goes the strtof way, which says which.
template <typename T, typename Convert>
bool convert_decimal(std::string_view w, T& value, std::string& why, Convert convert) {
  if (!plain_decimal(w)) return why_not_decimal(w, why);
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  // from_chars takes no '+'.
  const std::string_view digits = w[0] == '+' ? w.substr(1) : w;
  if (!digits.empty()) {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && end == digits.data() + digits.size() && std::isfinite(value))
      return true;
  }
#endif
  char small[64];
  std::string large;
  const char* text = small;
  if (w.size() < sizeof small) {
    std::copy(w.begin(), w.end(), small);
    small[w.size()] = '\0';
  } else {
    large.assign(w);
    text = large.c_str();
  }
  char* end = nullptr;
  value = convert(text, &end);
  if (end != text + w.size()) return why_not_decimal(w, why);
  if (!std::isfinite(value)) {
    why = quoted(w) + " is not a finite number: it is beyond the range of a " +
          (sizeof(T) == sizeof(float) ? "float" : "double");
    return false;
  }
  return true;
}

}  // namespace

bool parse_float(std::string_view word, float& value, std::string& why) {
  return convert_decimal(word, value, why,
                         [](const char* t, char** e) { return std::strtof(t, e); });
}

bool parse_double(std::string_view word, double& value, std::string& why) {
  return convert_decimal(word, value, why,
                         [](const char* t, char** e) { return std::strtod(t, e); });
}

bool parse_integer(std::string_view w, int64_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (!w.empty() && (w[0] == '-' || w[0] == '+')) {
    negative = w[0] == '-';
    i = 1;
  }
  if (i == w.size() || w.size() - i > 18) return false;
  int64_t v = 0;
  for (; i < w.size(); ++i) {
    if (!is_digit(w[i])) return false;
    v = v * 10 + (w[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

namespace {
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

bool Words::next(std::string_view& word) {
  // At the end, line() stays the last word's: "the file ends" is said there.
  std::size_t lines = 0;
  for (;;) {
    while (at_ < text_.size() && is_space(text_[at_]))
      ++at_;
    if (at_ == text_.size()) return false;
    if (text_[at_] != '\n') break;
    ++at_;
    ++lines;
  }
  line_ += lines;
  const std::size_t start = at_;
  while (at_ < text_.size() && !is_space(text_[at_]) && text_[at_] != '\n')
    ++at_;
  word = text_.substr(start, at_ - start);
  return true;
}

void Words::skip_line() {
  while (at_ < text_.size() && text_[at_] != '\n')
    ++at_;
  if (at_ < text_.size()) {
    ++at_;
    ++line_;
  }
}

bool Words::at_end() {
  for (std::size_t i = at_; i < text_.size(); ++i)
    if (!is_space(text_[i]) && text_[i] != '\n') return false;
  return true;
}

ProgressEvery::ProgressEvery(const Progress& progress, std::size_t total)
    : progress_(progress),
      total_(std::max<std::size_t>(total, 1)),
      step_(std::clamp<std::size_t>(total / 100, 1, 4u << 20)),
      next_(progress ? step_ : static_cast<std::size_t>(-1)) {}

void ProgressEvery::report(std::size_t done) {
  progress_(std::min(1.0, static_cast<double>(done) / static_cast<double>(total_)));
  next_ = done + step_;
}

bool within_file_limit(const ModelSource& source, const Fail& fail) {
  if (source.bytes.size() <= max_model_file_bytes) return true;
  return fail.file("over " + std::to_string(max_model_file_bytes >> 20) +
                   " MB: a model's file is " + std::to_string(max_model_file_bytes >> 20) +
                   " MB at most");
}

}  // namespace model_read
