// Screenshots: a page as a 640x350 indexed PNG with the 16-colour EGA palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// pixels: width*height colour numbers 0..15, row-major. pixel_aspect: how many
// times taller than wide a pixel is shown (1.0 square; a pHYs chunk records
// it). Returns false and sets error to one line on failure.
bool write_png_indexed(const std::string& path, const uint8_t* pixels, int width, int height,
                       double pixel_aspect, std::string& error);

// Reads back an indexed (or any 8-bit) PNG written by write_png_indexed into
// colour numbers; for tests and tools. Returns false on failure.
bool read_png_indexed(const std::string& path, std::vector<uint8_t>& pixels, int& width,
                      int& height, std::string& error);
