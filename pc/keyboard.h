// The PC's keyboard service: a buffer of at most 15 keys, bioskey(1) and getch.
// Keys come in from the display back-ends (or a key script) through key_push;
// the program reads them through bioskey and getch only. Standard library only.
#pragma once

#include <cstdint>

constexpr int key_buffer_capacity = 15;

// Puts one key into the buffer: its character code, and its scan code (kept
// for extended keys, which arrive with code 0). A key that arrives while the
// buffer holds 15 keys is dropped, as on the PC; the result says so.
bool key_push(uint8_t code, uint8_t scan);
inline bool key_push_extended(uint8_t scan) {
  return key_push(0, scan);
}

// bioskey(1): non-zero when a key is waiting (the key stays waiting); first
// lets the display turn pending input into keys. bioskey(0) reads and removes
// a key as scan * 256 + code, waiting for one if none is there.
int bioskey(int cmd);

// getch(): waits for a key and returns its character code, 0..255. An extended
// key gives 0, and its scan code on the next call; that code is held here, not
// in the buffer, so bioskey(1) does not report it.
int getch();

int key_buffer_count();
// Whether getch() would return without waiting: a key in the buffer, or the
// scan code held back after an extended key's 0.
bool getch_ready();

// Something outside the PC that sees every key the buffer takes (a dropped
// key is not reported), with the number of the bioskey(1) poll that first
// finds it waiting. Polls count from 1; the program polls once a frame, so
// the number is the frame that reads it. A key pushed while a poll pumps the
// display belongs to that poll; one pushed at any other time (between polls,
// while getch waits) to the next. nullptr: none.
using KeyObserver = void (*)(uint8_t code, uint8_t scan, int64_t poll);
void keyboard_set_observer(KeyObserver observer);
int64_t keyboard_poll_count();  // bioskey(1) calls so far

void keyboard_reset();  // empties the buffer, forgets the polls and the observer
