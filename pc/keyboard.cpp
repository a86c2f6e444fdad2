// The keyboard service: a ring of 15 keys as the PC's BIOS keeps them, the
// scan code that getch holds back after an extended key's 0, and the calls
// into the display contract that fill the ring.
#include "pc/keyboard.h"

#include "pc/display.h"

namespace {

struct Key {
  uint8_t code;
  uint8_t scan;
};

Key ring[key_buffer_capacity];
int ring_head = 0;     // the oldest key
int ring_count = 0;    // keys waiting
int held_scan = -1;    // scan code owed to the next getch after an extended key's 0
int64_t polls = 0;     // bioskey(1) calls so far
bool in_poll = false;  // inside a bioskey(1)'s pump: a key pushed now is seen by it
KeyObserver observer = nullptr;

Key pop() {
  Key key = ring[ring_head];
  ring_head = (ring_head + 1) % key_buffer_capacity;
  --ring_count;
  return key;
}

}  // namespace

bool key_push(uint8_t code, uint8_t scan) {
  if (ring_count == key_buffer_capacity) return false;
  ring[(ring_head + ring_count) % key_buffer_capacity] = Key{code, scan};
  ++ring_count;
  if (observer) observer(code, scan, in_poll ? polls : polls + 1);
  return true;
}

int bioskey(int cmd) {
  if (cmd == 1) {
    ++polls;
    in_poll = true;
    display().pump();
    in_poll = false;
    return ring_count > 0 ? 1 : 0;
  }
  while (ring_count == 0 && !quit_requested())
    display().wait_key();
  if (ring_count == 0) return 0;
  Key key = pop();
  return key.scan * 256 + key.code;
}

int getch() {
  if (held_scan >= 0) {
    int scan = held_scan;
    held_scan = -1;
    return scan;
  }
  if (ring_count == 0) {
    display().pump();
    if (ring_count == 0) {
      // Whatever was drawn on the page on show (the closing notice) must be
      // seen before we block.
      display_refresh();
      while (ring_count == 0 && !quit_requested())
        display().wait_key();
    }
  }
  // A quit request while waiting reads as ENTER, so the caller's wait ends.
  if (ring_count == 0) return 13;
  Key key = pop();
  if (key.code == 0) held_scan = key.scan;
  return key.code;
}

int key_buffer_count() {
  return ring_count;
}

bool getch_ready() {
  return ring_count > 0 || held_scan >= 0;
}

void keyboard_set_observer(KeyObserver new_observer) {
  observer = new_observer;
}

int64_t keyboard_poll_count() {
  return polls;
}

void keyboard_reset() {
  ring_head = 0;
  ring_count = 0;
  held_scan = -1;
  polls = 0;
  in_poll = false;
  observer = nullptr;
}
