// The overlay (host/core/overlay.h) as the web page reads it: one flat array of
// 16-bit numbers in the wasm's memory, which the page's script walks and
// draws on a canvas of its own over the picture. In order:
//   box_count, polygon_count, mark_count, text_count;
//   each box:     left, top, right, bottom, ink;
//   each polygon: ink, n, then n corners as x, y, then its label;
//   each mark:    x, y, ink, then its label;
//   each text:    x, y, line, column, ink, then its text;
// a label or text being its length and then its characters, one a number.
// Standard library only, so it is built and tested natively too.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/overlay.h"

// Writes overlay into out, which grows to hold it (and keeps its room, so
// that the next filling of the same size allocates nothing); returns the
// numbers written. Negative counts are taken as 0.
int flatten_overlay(const Overlay& overlay, std::vector<int16_t>& out);
