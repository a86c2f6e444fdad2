// The page's keydown events, as its script hands their fields to the web
// back-end: lines, each the modifier bits (the first byte's low six), then
// KeyboardEvent.code up to a tab, then KeyboardEvent.key (any bytes: the
// browser's strings are UTF-8 by then). Each decision is of a kind and its
// page action says the same; a platform key needs Ctrl or Alt; with Meta
// held the rest stays the browser's; a key for the program is a character
// code or an extended key's scan code.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/web/keys.h"

using fuzz::check;

namespace {

void decide(unsigned mods, std::string_view code, std::string_view key) {
  const uint8_t scan = pc_scan_of_code(code);
  const WebKey web = decide_web_key(code, key, mods);
  const int action = page_action(web);
  switch (web.kind) {
    case WebKey::Kind::ignore:
      check(action == 0, "an ignored key's action");
      break;
    case WebKey::Kind::deliver:
      check(action == 1, "a delivered key's action");
      check(web.key.code != 0 || web.key.scan != 0, "a key delivered with neither code");
      check((mods & web_mod::meta) == 0, "a key taken from the browser with Meta held");
      check(scan == 0 || web.key.code == 0 || web.key.scan == scan,
            "a character delivered with another key's scan code");
      break;
    case WebKey::Kind::swallow:
      check(action == 2, "a swallowed key's action");
      check((mods & web_mod::meta) == 0, "a key taken from the browser with Meta held");
      break;
    case WebKey::Kind::platform:
      check(action >= 3 && action <= 10, "a platform key's action");
      check(action == 3 + static_cast<int>(web.platform), "a platform key's action");
      check((mods & (web_mod::ctrl | web_mod::alt)) != 0, "a platform key without Ctrl or Alt");
      break;
    default:
      check(false, "a web key of no kind");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::text(data, size);
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    fuzz::Header header(line);
    const unsigned mods = header.byte() & 63u;
    const std::size_t tab = line.find('\t');
    const std::string_view code = line.substr(0, tab);
    const std::string_view key =
        tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    decide(mods, code, key);
  }
  return 0;
}
