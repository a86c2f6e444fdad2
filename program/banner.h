// The banner line, stored scrambled, and the check that it came out intact.
#pragma once

#include <cstdint>

extern const uint8_t stored_banner[40];
extern const uint8_t banner_key;

// Unscrambles the first 38 bytes of text (40 bytes) in place.
void unscramble_banner(char* text);

// True when text holds exactly the banner we stored (a damaged byte anywhere,
// the two zero bytes included, fails).
bool banner_intact(const char* text);
