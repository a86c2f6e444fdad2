// The closing notice: a framed window with a red "NOTICE" title bar, a drop
// shadow and seven lines of small black text, drawn over the page on show.
#pragma once

#include <cstdint>

constexpr int notice_words = 85;
constexpr int notice_line_count = 7;
constexpr int notice_line_size = 40;  // 38 characters, room for the terminating 0

extern const uint16_t notice_text[notice_words];
extern const uint16_t notice_mask;

// Draws a window's frame, panel, title bar, shadow and title for the outer
// corners given, inclusive.
void draw_window(int16_t left, int16_t top, int16_t right, int16_t bottom);

// Reads the next line of a working copy of a notice table of `length` words,
// from word k on: unscrambles its words in place into out (notice_line_size
// bytes, always 0-terminated) and moves k past the line's zero word. A damaged
// table can neither make it read past `length` words nor write past out: a
// line too long is cut, a missing zero word ends the text. Returns false when
// no line is left to read (k has reached length).
bool notice_next_line(uint16_t* table, int length, uint16_t mask, int& k, char* out);

// Draws the notice window and its text on the active page; reads no key. The
// driver's shut-down draws it in its first half and reads the key the notice
// waits for in its second (shutdown_begin, shutdown_finish in driver.h).
void draw_notice();
