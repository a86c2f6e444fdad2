// Words, whole numbers and names of the text formats; see text.h.
#include "launcher/model/text.h"

// Turns a word into a whole number or a colour number, and a count into message text; a name's
// index in this table is the number colour_of_name returns, so the order must stay.
const char* const colour_names[16] = {"BLACK",    "BLUE",         "GREEN",      "CYAN",
                                      "RED",      "MAGENTA",      "BROWN",      "LIGHTGRAY",
                                      "DARKGRAY", "LIGHTBLUE",    "LIGHTGREEN", "LIGHTCYAN",
                                      "LIGHTRED", "LIGHTMAGENTA", "YELLOW",     "WHITE"};

bool parse_whole(std::string_view w, long& value, bool sign_allowed) {
  const bool signed_word = !w.empty() && (w[0] == '-' || w[0] == '+');
  // Nine digits at most fit a 32-bit long; parse_integer alone would take 18.
  if ((signed_word && !sign_allowed) || w.size() - (signed_word ? 1 : 0) > 9) return false;
  int64_t v = 0;
  if (!model_read::parse_integer(w, v)) return false;
  value = static_cast<long>(v);
  return true;
}

int colour_of_name(std::string_view name) {
  for (int i = 0; i < 16; ++i)
    if (equal_nocase(name, colour_names[i])) return i;
  long n = 0;
  // As a number 0 is refused, though the name BLACK gives 0.
  if (parse_whole(name, n, false) && n >= 1 && n <= 15) return static_cast<int>(n);
  return -1;
}

std::string count_text(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: in 23456 at i = 2, giving
    // 23,456.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return count_text(n) + " " + (n == 1 ? one : many);
}
