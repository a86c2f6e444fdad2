// The key-script text, as --keys, --keys @FILE and the page's ?keys= hand it
// to the parser. A refused script leaves no events and one printable line of
// why; an accepted one, written back event by event, reads back as the same
// events and the same stop; the overload that may not stop agrees with the
// one that may.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "launcher/key_script.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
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

  if (!accepted) {
    check(events.empty(), "a refused script leaves events");
    check(stop == 0, "a refused script leaves its stop");
    check(!error.empty(), "a refused script without a message");
    for (char c : error)
      check(c >= 32 && c <= 126, "the message is not one printable line");
    return 0;
  }
  check(stop >= 0, "a stop before frame 1");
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
  return 0;
}
