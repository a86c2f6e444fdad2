// The key-script text, as --keys, --keys @FILE and the page's ?keys= hand it
// to the parser. A refused script leaves no events and one printable line of
// why; an accepted one, written back event by event, reads back as the same
// events and the same stop, and so does its compact form; the overload that
// may not stop agrees with the one that may; fed to the keyboard, its keys go
// in in frame order (one frame's in script order), none before its frame.
// Every key name --help lists reads as a key. The notes a saved script
// begins with (the solids, the object the run started on) read without
// fault, and the object a saved script is said to start on reads back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "launcher/key_script.h"
#include "launcher/opening.h"
#include "launcher/solid_file.h"
#include "pc/keyboard.h"

using fuzz::check;

namespace {

// The keys the keyboard took, as its observer saw them.
KeyEvent taken[key_buffer_capacity];
int taken_count = 0;

void observe(uint8_t code, uint8_t scan, int64_t) {
  check(taken_count < key_buffer_capacity, "the keyboard took more keys than it holds");
  taken[taken_count++] = KeyEvent{0, code, scan};
}

void check_fed(const std::vector<KeyEvent>& events) {
  if (events.empty()) return;
  std::vector<KeyEvent> in_order = events;
  std::stable_sort(in_order.begin(), in_order.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  keyboard_reset();
  keyboard_set_observer(observe);
  taken_count = 0;
  KeyScript keys(events);
  keys.feed(in_order.front().frame - 1);
  check(taken_count == 0, "a key fed before its frame");
  keys.feed(in_order.back().frame);
  check(keys.done() && !keys.take_next(), "keys left after their last frame");
  const auto expected = std::min<std::size_t>(in_order.size(), key_buffer_capacity);
  check(static_cast<std::size_t>(taken_count) == expected, "keys lost before the buffer was full");
  for (int i = 0; i < taken_count; ++i)
    check(taken[i].code == in_order[i].code && taken[i].scan == in_order[i].scan,
          "the keys fed out of frame order");
  keyboard_reset();
}

bool names_read_as_keys() {
  for (std::string_view name : key_script_names()) {
    std::vector<KeyEvent> events;
    std::string error;
    if (!parse_key_script("1:" + std::string(name), events, error) || events.size() != 1)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool names_are_keys = names_read_as_keys();
  check(names_are_keys, "a key name of --help is refused");
  const std::string_view script = fuzz::text(data, size);
  std::vector<KeyEvent> events;
  int64_t stop = 0;
  std::string error;
  const bool accepted = parse_key_script(script, events, stop, error);

  std::vector<KeyEvent> unstoppable;
  std::string unstoppable_error;
  check(parse_key_script(script, unstoppable, unstoppable_error) == (accepted && stop == 0),
        "the script that may not stop takes what the other refuses, or refuses a script "
        "without a stop");

  int object = -1;
  const bool saved = saved_start_object(script, object);
  check(object >= 0, "a saved script starts before the cube");
  std::vector<std::string> digests, paths;
  check(saved_solid_digests(script, digests, paths) == saved, "the two readers of notes disagree");
  check(digests.size() == paths.size(), "a solid's note without its path or digest");
  if (saved) {
    int again = -1;
    const std::string noted =
        std::string(key_script_file_header) + "\n# " + start_object_note(object) + "\n";
    check(saved_start_object(noted, again) && again == object,
          "the object a saved script starts on does not read back");
  }

  if (!accepted) {
    check(events.empty(), "a refused script leaves events");
    check(stop == 0, "a refused script leaves its stop");
    check(!error.empty(), "a refused script without a message");
    for (char c : error)
      check(c >= 32 && c <= 126, "the message is not one printable line");
    return 0;
  }
  check(stop >= 0, "a stop before frame 1");
  check_fed(events);
  std::string again;
  for (const KeyEvent& event : events) {
    check(event.frame >= 1, "an event before frame 1");
    char text[key_event_text_size];
    const std::size_t length = key_event_text(event, text);
    check(length > 0 && length < key_event_text_size, "an event's text over its room");
    check(std::string_view(text, length) == key_event_text(event),
          "the two ways of writing an event differ");
    again.append(text, length);
    again += '\n';
  }
  if (stop != 0) again += std::to_string(stop) + ":STOP";
  std::vector<KeyEvent> reparsed;
  int64_t stop_again = 0;
  check(parse_key_script(again, reparsed, stop_again, error), "the written-back script is refused");
  check(stop_again == stop, "the written-back script stops elsewhere");
  check(reparsed.size() == events.size(), "the written-back script has other events");
  for (std::size_t i = 0; i < events.size(); ++i) {
    check(reparsed[i].frame == events[i].frame && reparsed[i].code == events[i].code &&
              reparsed[i].scan == events[i].scan,
          "the written-back script has other events");
  }
  // The compact form of the same events (an address's ?keys=) reads back as
  // them in frame order, with the same stop.
  std::string compact;
  check(compact_key_script(events, stop, compact, error), "the compact form refuses a script");
  check(is_compact_key_script(compact), "the compact form is not told apart");
  std::vector<KeyEvent> in_order = events;
  std::stable_sort(in_order.begin(), in_order.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  check(parse_key_script(compact, reparsed, stop_again, error), "the compact form is refused");
  check(stop_again == stop, "the compact form stops elsewhere");
  check(reparsed.size() == in_order.size(), "the compact form has other events");
  for (std::size_t i = 0; i < in_order.size(); ++i)
    check(reparsed[i].frame == in_order[i].frame && reparsed[i].code == in_order[i].code &&
              reparsed[i].scan == in_order[i].scan,
          "the compact form has other events");
  return 0;
}
