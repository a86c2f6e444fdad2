// The size of the EGA's 640x350 16-colour mode with two pages: one byte per
// pixel holding its colour number 0..15, rows top to bottom.
#pragma once

constexpr int screen_width = 640;
constexpr int screen_height = 350;
constexpr int page_count = 2;
