// The banner line as stored: 38 characters XOR banner_key, then two plain
// zero bytes. The check is a 32-bit FNV-1a hash of all 40 unscrambled bytes:
// each step of it is a bijection of the running hash, so a change of any one
// byte always changes the result.
#include "program/banner.h"

const uint8_t banner_key = 0xA7;

// "  SOLIDS: four solids in perspective  ", scrambled. The blanks at either
// end matter: the banner is never erased, so the columns that each move
// uncovers keep the image's edge columns, which must be black.
const uint8_t stored_banner[40] = {
    0x87, 0x87, 0xF4, 0xE8, 0xEB, 0xEE, 0xE3, 0xF4, 0x9D, 0x87,  //
    0xC1, 0xC8, 0xD2, 0xD5, 0x87, 0xD4, 0xC8, 0xCB, 0xCE, 0xC3,  //
    0xD4, 0x87, 0xCE, 0xC9, 0x87, 0xD7, 0xC2, 0xD5, 0xD4, 0xD7,  //
    0xC2, 0xC4, 0xD3, 0xCE, 0xD1, 0xC2, 0x87, 0x87, 0x00, 0x00,
};

namespace {
constexpr uint32_t banner_hash = 0x4AE48622u;
}

void unscramble_banner(char* text) {
  for (int i = 0; i < 38; ++i)
    text[i] = static_cast<char>(text[i] ^ banner_key);
}

bool banner_intact(const char* text) {
  uint32_t hash = 0x811C9DC5u;
  for (int i = 0; i < 40; ++i) {
    hash ^= static_cast<uint8_t>(text[i]);
    hash *= 0x01000193u;
  }
  return hash == banner_hash;
}
