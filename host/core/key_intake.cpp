// The one intake of keys; see key_intake.h.
#include "host/core/key_intake.h"

#include "pc/keyboard.h"

void KeyIntake::press(int id, const HostKey& key, int64_t now) {
  text_allowed_ = key.kind == HostKey::Kind::text;
  switch (key.kind) {
    case HostKey::Kind::deliver:
      key_push(key.key.code, key.key.scan);
      if (repeat_) repeat_->press(id, key.key, now);
      break;
    case HostKey::Kind::text:
      text_id_ = id;
      text_scan_ = key.key.scan;
      if (repeat_) repeat_->press(id, now);  // repeats once its character is known
      break;
    case HostKey::Kind::ignore:
      if (repeat_) repeat_->press(id, now);  // as on the PC: the held key stops repeating
      break;
    case HostKey::Kind::platform:
      controls_.act(key.platform);
      break;
  }
}

void KeyIntake::text(std::string_view utf8) {
  if (!text_allowed_) return;  // the key-down already delivered, or it was a platform key
  int characters = 0;
  PcKey last{0, 0};
  while (!utf8.empty()) {
    uint32_t codepoint = 0;
    const int length = utf8_decode(utf8, codepoint);
    if (length <= 0) break;
    utf8.remove_prefix(static_cast<size_t>(length));
    const int code = unicode_to_cp437(codepoint);
    if (code <= 0) continue;  // no such character on the PC
    const uint8_t scan = text_scan_ != 0 ? text_scan_ : ascii_scan(static_cast<uint8_t>(code));
    last = PcKey{static_cast<uint8_t>(code), scan};
    key_push(last.code, last.scan);
    ++characters;
  }
  if (characters == 1 && repeat_) repeat_->set_key(text_id_, last);
}

void KeyIntake::release(int id) {
  if (repeat_) repeat_->release(id);
}

void KeyIntake::release_all() {
  if (repeat_) repeat_->release_all();
}

void KeyIntake::deliver_due(int64_t now) {
  if (repeat_) repeat_->deliver_due(now);
}
