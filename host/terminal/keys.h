// Raw terminal input decoded into PC keys: control codes, UTF-8 characters,
// ESC sequences of the cursor and function keys (xterm, VT220, rxvt and Linux
// console forms, with xterm's modifier parameter), Alt as an ESC prefix, and
// a lone ESC told from the start of a sequence by a timeout; the terminal's
// own reports (mouse, focus, OSC and DCS strings) are dropped. Standard library.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/core/key_intake.h"
#include "host/core/pc_keys.h"
#include "host/core/platform_keys.h"

// As the host's one intake takes it (host/core/key_intake.h): a key for the
// program (deliver), or a platform key for the host's controls: Ctrl+F5,
// Ctrl+F7 and Ctrl+F8 to Ctrl+F12. Alt+Enter is the program's: a terminal
// keeps its fullscreen to itself. No other kind: a terminal sends nothing for
// a key the PC would not deliver, and each character comes whole.
using TerminalKey = HostKey;

class TerminalKeyDecoder {
 public:
  static constexpr int64_t escape_timeout_ms = 50;
  static constexpr int max_keys = 64;

  // Decodes bytes; keys come out through keys()/count() until clear().
  void feed(std::string_view bytes);
  // True when an ESC (or an unfinished sequence) waits for more bytes.
  bool pending() const { return length_ > 0 || skip_ != Skip::none; }
  // No more bytes came in time: a pending lone ESC is the ESC key, ESC and a
  // character is Alt with it, anything else unfinished is dropped.
  void timeout();

  const TerminalKey* keys() const { return out_; }
  int count() const { return count_; }
  void clear() { count_ = 0; }

 private:
  enum class Skip { none, csi, string, string_escape };
  void byte(uint8_t b);
  void skip(uint8_t b);
  void emit(TerminalKey key);
  void emit_key(uint8_t code, uint8_t scan) { emit({TerminalKey::Kind::deliver, {code, scan}}); }
  void emit_platform(PlatformKey key) { emit({TerminalKey::Kind::platform, {0, 0}, key}); }
  void plain(uint8_t b);
  void alt(uint8_t b);
  void finish_csi();
  void finish_ss3(uint8_t final_byte);
  void extended(ExtendedKey key, int xterm_modifier);

  uint8_t seq_[32] = {};
  int length_ = 0;
  Skip skip_ = Skip::none;
  TerminalKey out_[max_keys] = {};
  int count_ = 0;
};
