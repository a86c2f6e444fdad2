// PNG's framing: see png_chunks.h.
#include "host/image/png_chunks.h"

#include <cstring>

#include "pc/graphics.h"

namespace {

// The CRC of each byte, made at the first use (kept out of the recorder
// wasm's data).
const uint32_t* crc_table() {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // One step for each bit, lowest first, with the polynomial bit-reversed to match. For n =
      // 128 seven shifts bring c to 1 and the eighth gives 0xEDB88320.
      for (int k = 0; k < 8; ++k)
        c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    made = true;
  }
  return table;
}

// The type's CRC is the starting value for the data's, so the two need not lie together in memory.
// The length field stays out of it.
uint32_t type_crc(const char* type) {
  return png_crc(0, reinterpret_cast<const uint8_t*>(type), 4);
}

}  // namespace

void png_put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Keeps the low 16 bits only: 65536 would be stored as 0.
void png_put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

uint32_t png_crc(uint32_t crc, const uint8_t* data, size_t size) {
  const uint32_t* table = crc_table();
  // Undoes the inversion at the end of the call before, so a CRC taken in pieces equals that of
  // the joined bytes. Starting from 0 gives the usual all-ones register.
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i)
    c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void png_chunk_head(uint8_t head[8], const char* type, size_t size) {
  png_put32(head, static_cast<uint32_t>(size));
  std::memcpy(head + 4, type, 4);
}

void png_chunk_tail(uint8_t tail[4], const char* type, const uint8_t* data, size_t size) {
  png_put32(tail, png_crc(type_crc(type), data, size));
}

void png_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  const size_t at = out.size();
  // 12 is the length, the type and the CRC, 4 bytes each. Growing out may move its buffer, so data
  // must not point into it.
  out.resize(at + 12 + size);
  png_chunk_head(out.data() + at, type, size);
  // An empty chunk may come with a null data, which memcpy must not be given.
  if (size) std::memcpy(out.data() + at + 8, data, size);
  png_chunk_tail(out.data() + at + 8 + size, type, data, size);
}

void png_indexed_head(std::vector<uint8_t>& out, int width, int height, uint32_t ppu_x,
                      uint32_t ppu_y) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), signature, signature + 8);
  // The last three bytes stay 0: deflate, the standard filter set, no interlace.
  uint8_t ihdr[13] = {};
  png_put32(ihdr, static_cast<uint32_t>(width));
  png_put32(ihdr + 4, static_cast<uint32_t>(height));
  ihdr[8] = 4;  // bits a pixel
  ihdr[9] = 3;  // palette colours
  png_chunk(out, "IHDR", ihdr, sizeof ihdr);
  uint8_t plte[48];
  for (int i = 0; i < 16; ++i) {
    plte[3 * i] = static_cast<uint8_t>(ega_palette_rgb[i] >> 16);
    plte[3 * i + 1] = static_cast<uint8_t>(ega_palette_rgb[i] >> 8);
    plte[3 * i + 2] = static_cast<uint8_t>(ega_palette_rgb[i]);
  }
  png_chunk(out, "PLTE", plte, sizeof plte);
  uint8_t phys[9] = {};  // unit 0: a ratio only
  png_put32(phys, ppu_x);
  png_put32(phys + 4, ppu_y);
  png_chunk(out, "pHYs", phys, sizeof phys);
}

void apng_actl(uint8_t data[8], uint32_t frames) {
  png_put32(data, frames);
  png_put32(data + 4, 0);  // plays: for ever
}

void apng_fctl(uint8_t data[26], uint32_t sequence, int width, int height, int x0, int y0,
               uint32_t num, uint32_t den) {
  png_put32(data, sequence);
  png_put32(data + 4, static_cast<uint32_t>(width));
  png_put32(data + 8, static_cast<uint32_t>(height));
  png_put32(data + 12, static_cast<uint32_t>(x0));
  png_put32(data + 16, static_cast<uint32_t>(y0));
  png_put16(data + 20, num);
  png_put16(data + 22, den);
  data[24] = 0;  // dispose: none, the next frame goes over this one
  data[25] = 0;  // blend: source, the rectangle replaces what was there
}

void apng_fdat(std::vector<uint8_t>& out, uint32_t sequence, const uint8_t* data, size_t size) {
  const size_t at = out.size();
  // The 12 bytes of framing and 4 for the sequence number, which counts as chunk data: 10
  // compressed bytes give a length field of 14, a chunk of 26 bytes and a CRC that starts at p +
  // 8.
  out.resize(at + 16 + size);
  uint8_t* p = out.data() + at;
  png_chunk_head(p, "fdAT", size + 4);
  png_put32(p + 8, sequence);
  if (size) std::memcpy(p + 12, data, size);
  png_chunk_tail(p + 12 + size, "fdAT", p + 8, size + 4);
}

size_t png_row_bytes(int width) {
  // An odd width rounds up: 5 pixels take 1 + 3 bytes.
  return 1 + (static_cast<size_t>(width) + 1) / 2;
}

void png_pack_row(const uint8_t* line, int width, uint8_t* row) {
  // Clearing comes first because the pixels are ORed in: 3 then 10 makes 0x3A. After an odd width
  // the last low half stays 0.
  std::memset(row, 0, png_row_bytes(width));  // filter byte 0: none
  for (int x = 0; x < width; ++x)
    row[1 + x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? line[x] << 4 : line[x] & 15);
}
