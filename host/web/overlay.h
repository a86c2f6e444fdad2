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

#include "host/core/overlay.h"

// Enough for a full Overlay: 35,947 numbers, 70 KB of the wasm's memory
// (zeros at start, so nothing of the page's download); the page reads the
// count from it (solids_overlay_size).
constexpr int flat_overlay_size =
    4 + Overlay::max_boxes * 5 +
    Overlay::max_polygons * (2 + 2 * OverlayPolygon::max_corners + 1 +
                             static_cast<int>(sizeof(OverlayPolygon::label))) +
    Overlay::max_marks * (3 + 1 + static_cast<int>(sizeof(OverlayMark::label))) +
    Overlay::max_texts * (5 + 1 + static_cast<int>(sizeof(OverlayText::text)));

// Writes overlay into out; returns the numbers written. Counts beyond an
// Overlay's capacity, and negative ones, are clamped.
int flatten_overlay(const Overlay& overlay, int16_t (&out)[flat_overlay_size]);
