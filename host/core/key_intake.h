// The one intake of keys for every back-end with a user at its keys. Each
// back-end's decoder turns its raw input (SDL's key events, a terminal's
// bytes, the browser's key fields) into a HostKey; KeyIntake then does with it
// what every back-end does alike: a key for the program into the PC's
// keyboard buffer, repeating while held where the back-end sees releases (the
// terminal sees none: terminals repeat keys themselves); a platform key to
// the host's controls (host/core/platform_keys.h), which release the held
// key's repeat; any other key stops the held one repeating, as on the PC.
// Standard library and the PC's keyboard only.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/core/pc_keys.h"
#include "host/core/platform_keys.h"

// What one key going down means to the host.
struct HostKey {
  enum class Kind : uint8_t {
    ignore,    // nothing for the program: a modifier, a key the PC's service would not deliver
    deliver,   // push `key` now
    text,      // the character follows as text (the window's text input); `key.scan` is its scan
    platform,  // `platform` is for the host's controls
  };
  Kind kind;
  PcKey key;
  PlatformKey platform = PlatformKey::fullscreen;  // when kind is platform
};

class KeyIntake {
 public:
  // repeat: the back-end's typematic repeat, nullptr where it has none.
  KeyIntake(HostControls& controls, KeyRepeat* repeat) : controls_(controls), repeat_(repeat) {}

  // A key went down at `now` (ms, now_ms()); `id` names the physical key,
  // for its release and its repeat.
  void press(int id, const HostKey& key, int64_t now);
  // The text that a key of kind text came as (UTF-8), for the key pressed
  // last: each character the PC has goes into the buffer with that key's
  // scan code, and a single one repeats while the key is held. Text after
  // any other key (whose key-down delivered already) is dropped.
  void text(std::string_view utf8);
  void release(int id);
  // Nothing held any more (the focus went elsewhere).
  void release_all();
  // The repeats due by now, into the buffer.
  void deliver_due(int64_t now);
  // When the next repeat is due, or -1 when none is.
  int64_t next_due_ms() const { return repeat_ ? repeat_->next_due_ms() : -1; }

 private:
  HostControls& controls_;
  KeyRepeat* repeat_;
  bool text_allowed_ = false;  // the last key-down leaves its character to text()
  int text_id_ = 0;
  uint8_t text_scan_ = 0;
};
