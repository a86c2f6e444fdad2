// Screenshots: a page as an indexed PNG with the 16-colour EGA palette, at
// the exact page (640x350) or the display's shape (shape.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/image/shape.h"

// pixels: width*height colour numbers 0..15, row-major. pixel_aspect: how many
// times taller than wide a pixel is shown (1.0 square; a pHYs chunk records
// it). Returns false and sets error to one line on failure.
bool write_png_indexed(const std::string& path, const uint8_t* pixels, int width, int height,
                       double pixel_aspect, std::string& error);
// The page (640x350 colour numbers) at shape, its pixel aspect in pHYs.
bool write_png_page(const std::string& path, const uint8_t* page, const ImageShape& shape,
                    std::string& error);

// A pixel aspect (height over width) as a pHYs chunk's pixels per unit x : y
// in small integers, so that 4:3 (48:35) and square pixels (1:1) are exact.
void pixel_aspect_ratio(double aspect, uint32_t& ppu_x, uint32_t& ppu_y);

// Reads back an indexed (or any 8-bit) PNG written by write_png_indexed into
// colour numbers; for tests and tools. Returns false on failure.
bool read_png_indexed(const std::string& path, std::vector<uint8_t>& pixels, int& width,
                      int& height, std::string& error);
