// Words, numbers and names of the text formats; see text.h. Numbers go
// through from_chars (strtof where the library has no float from_chars),
// both exact, after a check of our own that they are plain decimals: the
// program never sets a locale, and hexadecimal, infinities and NaN, which
// the C library would take, are refused first.
#include "launcher/model/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// strtof on a copy that ends in a NUL: on the stack for the usual lengths.
float c_strtof(std::string_view w) {
  char small[64];
  if (w.size() < sizeof small) {
    std::memcpy(small, w.data(), w.size());
    small[w.size()] = '\0';
    return std::strtof(small, nullptr);
  }
  const std::string text(w);
  return std::strtof(text.c_str(), nullptr);
}

}  // namespace

const char* const colour_names[16] = {"BLACK",    "BLUE",         "GREEN",      "CYAN",
                                      "RED",      "MAGENTA",      "BROWN",      "LIGHTGRAY",
                                      "DARKGRAY", "LIGHTBLUE",    "LIGHTGREEN", "LIGHTCYAN",
                                      "LIGHTRED", "LIGHTMAGENTA", "YELLOW",     "WHITE"};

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

bool parse_float(std::string_view w, float& value, std::string& why) {
  if (!plain_decimal(w)) {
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
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  // from_chars takes no '+'; beyond a float's range (either way) it says so
  // and leaves value alone: strtof then gives the infinity or the tiny value.
  std::string_view digits = w[0] == '+' ? w.substr(1) : w;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    value = c_strtof(w);
  } else if (ec != std::errc() || end != digits.data() + digits.size()) {
    why = quoted(w) + " is not a number";
    return false;
  }
#else
  value = c_strtof(w);
#endif
  if (!std::isfinite(value)) {
    why = quoted(w) + " is not a finite number: it is beyond the range of a float";
    return false;
  }
  return true;
}

bool parse_whole(std::string_view w, long& value, bool sign_allowed) {
  std::size_t i = 0;
  bool negative = false;
  if (sign_allowed && !w.empty() && (w[0] == '-' || w[0] == '+')) {
    negative = w[0] == '-';
    i = 1;
  }
  if (i == w.size() || w.size() - i > 9) return false;
  long v = 0;
  for (; i < w.size(); ++i) {
    if (!is_digit(w[i])) return false;
    v = v * 10 + (w[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

int colour_of_name(std::string_view name) {
  for (int i = 0; i < 16; ++i)
    if (equal_nocase(name, colour_names[i])) return i;
  long n = 0;
  if (parse_whole(name, n, false) && n >= 1 && n <= 15) return static_cast<int>(n);
  return -1;
}

std::string count_text(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return count_text(n) + " " + (n == 1 ? one : many);
}
