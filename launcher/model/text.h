// What the text formats (OBJ, its MTL, OFF) share: words, numbers by the
// C locale's rules, the colour names, and how a word is quoted in a message.
// Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline bool is_text_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The next word of [at, end), up to a '#' that starts a comment: empty at
// the end of the line's words. at moves past the word.
inline std::string_view next_word(const char*& at, const char* end) {
  while (at < end && is_text_space(*at))
    ++at;
  if (at == end || *at == '#') {
    at = end;
    return {};
  }
  const char* start = at;
  while (at < end && !is_text_space(*at) && *at != '#')
    ++at;
  return {start, static_cast<std::size_t>(at - start)};
}

// A word for a message: in single quotes, at most 40 characters, bytes
// outside printable ASCII as \xNN.
std::string quoted(std::string_view word);

// The float nearest to the decimal word; false with why set ("'x' is not a
// number", "... is not a finite number", "... is hexadecimal: ..."). Only
// plain decimals: [+-] digits [. digits] [e [+-] digits], or .digits.
bool parse_float(std::string_view word, float& value, std::string& why);

// A whole number of at most 9 digits, with a sign when signed.
bool parse_whole(std::string_view word, long& value, bool sign_allowed);

bool equal_nocase(std::string_view a, std::string_view upper);

// The 16 colour names, "BLACK" to "WHITE", by colour number.
extern const char* const colour_names[16];

// A usemtl name: one of the 16 colour names in any case, or 1 to 15; -1 else.
int colour_of_name(std::string_view name);

// n with a comma between each three digits: "23,456".
std::string count_text(std::size_t n);
// "1 vertex", "23,456 vertices".
std::string plural(std::size_t n, const char* one, const char* many);
