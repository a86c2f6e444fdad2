// PLACEHOLDER: the stroked small font is being designed.
#include "platform/font.h"
#include "platform/graphics.h"

namespace {
const StrokeGlyph glyphs[1] = {{4, 0, 0}};
const StrokeOp ops[1] = {{0, 0, 0}};
}  // namespace

const StrokeFont small_font = {"SMALL", 8, 4, 32, 1, glyphs, ops};
