// What the text formats (OBJ, its MTL, OFF) share: words, whole numbers,
// the colour names and counts in messages. Decimal numbers and a word quoted
// in a message are every reader's (launcher/model/read_support.h).
// Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/model/read_support.h"

using model_read::equal_nocase;
using model_read::parse_float;
using model_read::quoted;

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

// A whole number of at most 9 digits, with a sign when signed.
bool parse_whole(std::string_view word, long& value, bool sign_allowed);

// The 16 colour names, "BLACK" to "WHITE", by colour number.
extern const char* const colour_names[16];

// A usemtl name: one of the 16 colour names in any case, or 1 to 15; -1 else.
int colour_of_name(std::string_view name);

// n with a comma between each three digits: "23,456".
std::string count_text(std::size_t n);
// "1 vertex", "23,456 vertices".
std::string plural(std::size_t n, const char* one, const char* many);
