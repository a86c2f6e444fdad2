// PNG and animated PNG files' framing without zlib, shared by the native
// recorder (apng.cpp, which deflates by zlib) and the page's recorder wasm
// (launcher/web/recorder.cpp, whose script deflates by the browser): the
// chunks with their CRC, the head of a 4-bit indexed image with the EGA
// palette, the acTL, fcTL and fdAT layouts and the rows packed two pixels a
// byte after their filter byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Big-endian numbers, as PNG has them.
void png_put32(uint8_t* p, uint32_t v);
void png_put16(uint8_t* p, uint32_t v);

// PNG's CRC-32 (the zlib one) of size bytes at data, going on from crc (0 to
// begin).
uint32_t png_crc(uint32_t crc, const uint8_t* data, size_t size);

// A chunk's 8 bytes before its data (length, type) and 4 after (the CRC of
// type and data), for writing a chunk in pieces.
void png_chunk_head(uint8_t head[8], const char* type, size_t size);
void png_chunk_tail(uint8_t tail[4], const char* type, const uint8_t* data, size_t size);
// The whole chunk appended to out.
void png_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size);

// The signature and the IHDR, PLTE (the EGA palette) and pHYs chunks of a
// width x height 4-bit indexed image, ppu_x : ppu_y its pixels per unit.
void png_indexed_head(std::vector<uint8_t>& out, int width, int height, uint32_t ppu_x,
                      uint32_t ppu_y);

// An acTL chunk's data: frames, played for ever.
void apng_actl(uint8_t data[8], uint32_t frames);
// An fcTL chunk's data: the frame's rectangle, shown num/den s, drawn over the
// frame before (dispose: none, blend: source).
void apng_fctl(uint8_t data[26], uint32_t sequence, int width, int height, int x0, int y0,
               uint32_t num, uint32_t den);
// An fdAT chunk of the compressed bytes appended to out.
void apng_fdat(std::vector<uint8_t>& out, uint32_t sequence, const uint8_t* data, size_t size);

// A row of width colour numbers 0..15 as PNG has it: the filter byte 0 (none)
// and the pixels two a byte, the first in the high half; png_row_bytes(width)
// bytes.
size_t png_row_bytes(int width);
void png_pack_row(const uint8_t* line, int width, uint8_t* row);
