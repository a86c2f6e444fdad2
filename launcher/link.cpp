// Addresses that replay a run; see link.h.
#include "launcher/link.h"

#include <cstdio>

#include "host/output_file.h"
#include "launcher/options.h"

namespace {

// The address as shown in a message: at most 60 characters.
std::string shown(std::string_view text) {
  // The limit counts bytes: 61 of them come out as the first 60 and "...". Control characters
  // become '?' so that the message stays one line. The cast keeps bytes from 128 up, negative
  // where char is signed, from passing as control characters.
  std::string out(text.substr(0, 60));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  if (text.size() > 60) out += "...";
  return out;
}

// Gives -1 for anything but a hex digit, which form_decoded tests for before it combines two
// digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query parameter's name or value as the page's URLSearchParams reads it:
// '+' a space, %XX the byte XX; a '%' without two hex digits stays itself.
std::string form_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      // "%2E" gives 2 * 16 + 14 = 46, the '.' that opens a compact script. The index moves on by 2
      // here and by 1 in the loop, past all three characters.
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The query of an address: after the first '?' before any '#', up to the '#'.
std::string_view query_of(std::string_view address) {
  // The '#' part is cut first, so a '?' after a '#' starts no query.
  address = address.substr(0, address.find('#'));
  const std::size_t q = address.find('?');
  return q == std::string_view::npos ? std::string_view() : address.substr(q + 1);
}

// The value of the first parameter named name; false when there is none.
bool parameter(std::string_view query, std::string_view name, std::string& value) {
  // The query is shortened before the name is compared, so the continue below moves on to the next
  // pair and the loop ends.
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Only the first '=' splits: "keys=a=b" has the value "a=b", and a bare "keys" is found with
    // an empty value. The name is decoded before it is compared, so "k%65ys" is keys too.
    const std::size_t eq = pair.find('=');
    if (form_decoded(pair.substr(0, eq)) != name) continue;
    value = eq == std::string_view::npos ? std::string() : form_decoded(pair.substr(eq + 1));
    return true;
  }
  return false;
}

}  // namespace

bool link_address(const std::vector<KeyEvent>& events, int64_t stop_frame, std::string_view base,
                  std::string& address, std::string& error) {
  if (base.empty()) {
    error = "the site's address is empty (give the page's, as https://HOST/PATH/)";
    return false;
  }
  for (char c : base) {
    if (static_cast<unsigned char>(c) <= 32 || c == 127 || c == '#') {
      error = "the site's address '" + shown(base) + "' holds " +
              (c == '#' ? std::string("a '#', after which nothing reaches the page")
                        : std::string("a space or control character"));
      return false;
    }
  }
  // Only the presence counts here. parameter returns the first match, so a second keys appended
  // after one in base would not be read by link_key_script.
  std::string ignored;
  if (parameter(query_of(base), "keys", ignored)) {
    error = "the site's address '" + shown(base) + "' has keys already";
    return false;
  }
  std::string compact;
  // The compact script needs no percent-encoding, as its characters stand in an address as they
  // are. address is not touched until this has succeeded.
  if (!compact_key_script(events, stop_frame, compact, error)) return false;
  const char join = base.find('?') == std::string_view::npos   ? '?'
                    : base.back() == '?' || base.back() == '&' ? '\0'
                                                               : '&';
  address = std::string(base);
  if (join) address += join;
  address += "keys=" + compact;
  return true;
}

bool link_key_script(std::string_view address, std::vector<KeyEvent>& events, int64_t& stop_frame,
                     std::string& error) {
  std::string script;
  if (!parameter(query_of(address), "keys", script)) {
    error = std::string("'")
                .append(shown(address))
                .append("' has no keys (an address that replays a run has ?keys=)");
    return false;
  }
  if (!parse_key_script(script, events, stop_frame, error)) {
    error = "the keys of '" + shown(address) + "': " + error;
    return false;
  }
  return true;
}

int link_keys_command(const std::string& path, const std::string& base) {
  std::string script, error;
  std::vector<KeyEvent> events;
  int64_t stop = 0;
  // The '@' makes key_script_text take the rest as a file name. The message below keeps only what
  // follows "read " in its error, so the wording there and here must change together.
  if (!key_script_text("@" + path, script, error)) {
    std::fprintf(stderr, "solids: --link-keys: cannot read %s\n",
                 error.substr(error.find("read ") + 5).c_str());
    return 2;
  }
  if (!parse_key_script(script, events, stop, error)) {
    std::fprintf(stderr, "solids: --link-keys %s: %s\n", path.c_str(), error.c_str());
    return 2;
  }
  std::string address;
  if (!link_address(events, stop, base, address, error)) {
    std::fprintf(stderr, "solids: --link-keys: %s\n", error.c_str());
    return 2;
  }
  std::printf("%s\n", address.c_str());
  // Output may sit in the buffer until the flush, so a failed write can show only here.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int keys_from_link_command(const std::string& address, const std::string& path) {
  std::string error;
  std::vector<KeyEvent> events;
  int64_t stop = 0;
  if (!link_key_script(address, events, stop, error)) {
    std::fprintf(stderr, "solids: --keys-from-link: %s\n", error.c_str());
    return 2;
  }
  const std::string text = key_script_file(events, stop);
  OutputFile file;
  // The address has been parsed by now, so a bad one returns 2 before the output is opened; from
  // here on failures are 1.
  if (!file.open(path, error)) {
    std::fprintf(stderr, "solids: --keys-from-link: %s\n", error.c_str());
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), file.stream());
  if (!file.commit(error)) {
    std::fprintf(stderr, "solids: --keys-from-link: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
