// The bytes a terminal sends while the program runs, as the terminal
// back-end reads them: in pieces of 1 to 8 bytes, some after a pause long
// enough for the decoder's timeout. Every key that comes out is of a kind,
// an extended key has its scan code, and a timeout leaves nothing pending;
// the UTF-8 and code page 437 conversions stay in range at every offset.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/core/pc_keys.h"
#include "host/terminal/keys.h"

using fuzz::check;

namespace {

void take_keys(TerminalKeyDecoder& decoder, std::vector<TerminalKey>& keys) {
  check(decoder.count() >= 0 && decoder.count() <= TerminalKeyDecoder::max_keys,
        "more keys than the decoder holds");
  for (int i = 0; i < decoder.count(); ++i) {
    const TerminalKey& key = decoder.keys()[i];
    if (key.kind == TerminalKey::Kind::platform) {
      check(key.platform >= PlatformKey::fullscreen && key.platform <= PlatformKey::faster,
            "a platform key of no kind");
    } else {
      check(key.kind == TerminalKey::Kind::deliver, "a terminal key of no kind");
      check(key.key.code != 0 || key.key.scan != 0, "an extended key without a scan code");
    }
    keys.push_back(key);
  }
  decoder.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  TerminalKeyDecoder decoder;
  std::vector<TerminalKey> keys;
  fuzz::Pieces pieces(input, 8);
  fuzz::Pieces::Piece piece;
  while (pieces.next(piece)) {
    if (piece.after_pause) {
      decoder.timeout();
      check(!decoder.pending(), "still pending after the timeout");
    }
    decoder.feed(piece.bytes);
    take_keys(decoder, keys);
  }
  decoder.timeout();
  check(!decoder.pending(), "still pending after the timeout");
  take_keys(decoder, keys);
  check(keys.size() <= size, "more keys than bytes");

  for (std::size_t at = 0; at < size; ++at) {
    uint32_t codepoint = 0;
    const std::string_view rest = input.substr(at);
    const int length = utf8_decode(rest, codepoint);
    check(length >= 0 && static_cast<std::size_t>(length) <= rest.size(), "UTF-8 length");
    check(codepoint <= 0x10FFFF, "UTF-8 code point out of range");
    const int code = unicode_to_cp437(codepoint);
    check(code >= -1 && code <= 255, "code page 437 code out of range");
  }
  return 0;
}
