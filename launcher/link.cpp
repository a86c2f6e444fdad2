// Addresses that replay a run; see link.h.
#include "launcher/link.h"

#include <cstdio>

#include <algorithm>
#include <utility>

#include "host/output_file.h"
#include "launcher/hidden.h"
#include "launcher/opening.h"
#include "launcher/options.h"
#include "launcher/solid_file.h"

namespace {

// Turns a run's keys into a page address and reads such an address back into a script. Both ways
// share the query helpers, which cut out the query, split it at '&' and '=' and only then
// percent-decode the pieces. Going out, the command parses the saved script, puts solids, start
// object and hidden method into the base address, and link_address adds the compact keys last.
// Coming back, link_key_script takes the keys, and the other parameters become '#' notes placed
// under the script's header line. Nothing is kept between calls.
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
      // "%41" gives 4 * 16 + 1 = 65, 'A'. The two digits are skipped here and the '%' by the
      // loop's own step.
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
  // The '#' part goes first, so a '?' inside it is not taken for the start of a query. Without a
  // '#', find gives npos and substr keeps the whole address.
  address = address.substr(0, address.find('#'));
  const std::size_t q = address.find('?');
  return q == std::string_view::npos ? std::string_view() : address.substr(q + 1);
}

// Every value of the parameters named name, in order.
std::vector<std::string> parameters(std::string_view query, std::string_view name) {
  std::vector<std::string> values;
  // Pairs are split before they are decoded, so an escaped separator stays in its value:
  // "solid=a%26b" gives "a&b". Only the first '=' divides a pair, a pair without one has an empty
  // value, and "a=1&&b=2" merely yields an empty pair in between.
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (form_decoded(pair.substr(0, eq)) != name) continue;
    values.push_back(eq == std::string_view::npos ? std::string()
                                                  : form_decoded(pair.substr(eq + 1)));
  }
  return values;
}

// The value of the first parameter named name; false when there is none.
bool parameter(std::string_view query, std::string_view name, std::string& value) {
  // With a repeated name the first value wins. When there is none, value is left as it was.
  std::vector<std::string> values = parameters(query, name);
  if (values.empty()) return false;
  value = std::move(values.front());
  return true;
}

// A path as a query value: letters, digits, "-._~/" as they are, every other
// byte %XX.
std::string query_value(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Unsigned, because a byte above 127 could be negative as a char and hex[u >> 4] would then
    // index outside the table. The byte 0xE9 becomes "%E9"; a '+' becomes "%2B", since
    // form_decoded would read a bare one as a space.
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

std::string file_name_of(const std::string& path) {
  // Without a '/', rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
  return path.substr(path.rfind('/') + 1);
}

// The shipped example with these bytes, preferring one of this name; nullptr
// for none.
const ShippedExample* shipped_example(const std::string& name, const std::string& digest) {
  const ShippedExample* found = nullptr;
  for (std::size_t i = 0; i < shipped_example_count; ++i) {
    if (digest != shipped_examples[i].sha256) continue;
    // The first example with these bytes is kept unless a later one with the same bytes also has
    // the wanted name, so a renamed copy still finds its example.
    if (!found || name == shipped_examples[i].name) found = &shipped_examples[i];
  }
  return found;
}

// link_solid puts this prefix on and keys_from_link_command looks for it, so both must use the
// same text.
const char* const examples_folder = "examples/";

}  // namespace

bool link_solid(const std::string& path, const std::string& digest, std::string& address_path,
                std::string& why) {
  // Tried before the path is judged: a shipped example is recognised by its digest even when its
  // path is absolute or leads out of the folder.
  if (const ShippedExample* example = shipped_example(file_name_of(path), digest)) {
    address_path = std::string(examples_folder) + example->name;
    return true;
  }
  if (path.empty() || path[0] == '/') {
    why = "an absolute path";
    return false;
  }
  // Each '..' goes up one folder: a path that goes above its start is
  // outside what the site's folder holds.
  int depth = 0;
  // The bound is <= so that an empty last part is visited too; the step past the final slash or
  // the end stops the loop. "a/../b" runs through depths 1, 0, 1 and passes, while "a/../../b"
  // reaches -1 and is refused, even though it goes down again afterwards.
  for (std::size_t from = 0; from <= path.size();) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    const std::string_view part(path.data() + from, slash - from);
    if (part == "..") {
      if (--depth < 0) {
        why = "a path outside its folder";
        return false;
      }
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    from = slash + 1;
  }
  address_path = path;
  return true;
}

bool link_address(const std::vector<KeyEvent>& events, int64_t stop_frame, std::string_view base,
                  std::string& address, std::string& error) {
  if (base.empty()) {
    error = "the site's address is empty (give the page's, as https://HOST/PATH/)";
    return false;
  }
  for (char c : base) {
    // The cast keeps bytes above 127 from looking negative and so being refused as control
    // characters.
    if (static_cast<unsigned char>(c) <= 32 || c == 127 || c == '#') {
      error = "the site's address '" + shown(base, 60) + "' holds " +
              (c == '#' ? std::string("a '#', after which nothing reaches the page")
                        : std::string("a space or control character"));
      return false;
    }
  }
  std::string ignored;
  // link_key_script reads the first keys parameter, so one already in base would win over the one
  // added here.
  if (parameter(query_of(base), "keys", ignored)) {
    error = "the site's address '" + shown(base, 60) + "' has keys already";
    return false;
  }
  std::string compact;
  if (!compact_key_script(events, stop_frame, compact, error)) return false;
  // A base that already ends in '?' or '&' needs no joining character, and '\0' stands for that.
  // The base is known not to be empty here, so back() may be called.
  const char join = base.find('?') == std::string_view::npos   ? '?'
                    : base.back() == '?' || base.back() == '&' ? '\0'
                                                               : '&';
  address = std::string(base);
  if (join) address += join;
  // Added unescaped: the compact form uses only '.', letters, digits, '-' and '_', which
  // form_decoded leaves alone.
  address += "keys=" + compact;
  return true;
}

bool link_key_script(std::string_view address, std::vector<KeyEvent>& events, int64_t& stop_frame,
                     std::string& error) {
  std::string script;
  // Decoding comes before parsing, so the plain form works too: "keys=1:esc+20:STOP" is parsed as
  // "1:esc 20:STOP".
  if (!parameter(query_of(address), "keys", script)) {
    error = std::string("'")
                .append(shown(address, 60))
                .append("' has no keys (an address that replays a run has ?keys=)");
    return false;
  }
  if (!parse_key_script(script, events, stop_frame, error)) {
    error = "the keys of '" + shown(address, 60) + "': " + error;
    return false;
  }
  return true;
}

int link_keys_command(const std::string& path, const std::string& base) {
  std::string script, error;
  std::vector<KeyEvent> events;
  int64_t stop = 0;
  // The message below keeps what follows "read " in key_script_text's error, so it depends on that
  // wording.
  if (!key_script_text("@" + path, script, error)) {
    std::fprintf(stderr, "solids: --link-keys: cannot read %s\n",
                 error.substr(error.find("read ") + 5).c_str());
    return 2;
  }
  if (!parse_key_script(script, events, stop, error)) {
    std::fprintf(stderr, "solids: --link-keys %s: %s\n", path.c_str(), error.c_str());
    return 2;
  }
  // The saved run's solids and the object it started on, before the keys.
  std::vector<std::string> digests, paths;
  int object = 0;
  // The two lists run in parallel: digests[i] belongs to paths[i].
  saved_solid_digests(script, digests, paths);
  saved_start_object(script, object);
  std::string carried, not_carried;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string at, why;
    if (link_solid(paths[i], digests[i], at, why)) {
      carried += "solid=" + query_value(at) + "&";
    } else {
      not_carried += "solids: --link-keys: the address cannot carry --solid " +
                     shown(paths[i], 60) + " (" + why +
                     "): only the site's examples and paths relative to the site go in one\n";
    }
  }
  // The saved object counts from 0 and the address from 1, so a saved 2 is written as "object=3".
  // Object 0 is left out.
  if (object > 0) carried += "object=" + std::to_string(object + 1) + "&";
  // A script saved with --hidden replays with it: the page's ?hidden=.
  HiddenMethod method = HiddenMethod::automatic;
  if (saved_hidden(script, method)) carried += std::string("hidden=") + hidden_name(method) + "&";
  std::string with = base;
  if (!carried.empty()) {
    std::string ignored;
    // Once something is carried, a base with any of these three names is refused, including a name
    // this run does not carry.
    for (const char* name : {"solid", "object", "hidden"}) {
      if (parameter(query_of(base), name, ignored)) {
        std::fprintf(stderr, "solids: --link-keys: the site's address '%s' has ?%s= already\n",
                     shown(base, 60).c_str(), name);
        return 2;
      }
    }
    if (with.find('?') == std::string::npos)
      with += '?';
    else if (with.back() != '?' && with.back() != '&')
      with += '&';
    with += carried;
  }
  std::string address;
  if (!link_address(events, stop, with, address, error)) {
    std::fprintf(stderr, "solids: --link-keys: %s\n", error.c_str());
    return 2;
  }
  // Held back until the address has been made, so a failed command does not print these lines as
  // well. Solids that cannot be carried do not change the exit status.
  std::fputs(not_carried.c_str(), stderr);
  std::printf("%s\n", address.c_str());
  // Output may sit in the buffer until here, so a failed write can first show up in the flush.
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
  // The solids it asks for and the object it starts on: said, and noted in
  // the script as --save-keys notes them (a shipped example with its
  // digest, another file by its path alone, whose bytes the address does not
  // name).
  const std::string_view query = query_of(address);
  const std::vector<std::string> solids = parameters(query, "solid");
  const std::vector<std::string> objects = parameters(query, "object");
  int object = 0;
  if (!objects.empty()) {
    // The last object parameter counts, unlike keys and hidden, where the first does.
    const std::string& number = objects.back();
    // The length limit and the digit test keep std::stoi from throwing. "00003" is 3; "", "0",
    // "-1" and "100000" all end as 0 and are refused below.
    object = number.empty() || number.size() > 5 ||
                     number.find_first_not_of("0123456789") != std::string::npos
                 ? 0
                 : std::stoi(number);
    if (object < 1) {
      std::fprintf(stderr,
                   "solids: --keys-from-link: the object '%s' of '%s' is not an object "
                   "number (1 or more)\n",
                   shown(number, 60).c_str(), shown(address, 60).c_str());
      return 2;
    }
  }
  std::string notes;
  for (const std::string& solid : solids) {
    notes += "\n# --solid " + solid;
    // Here the digest is looked up by the example's name, the reverse of link_solid, because an
    // address holds no digest.
    if (solid.rfind(examples_folder, 0) == 0) {
      const std::string name = solid.substr(std::string_view(examples_folder).size());
      for (std::size_t i = 0; i < shipped_example_count; ++i)
        if (name == shipped_examples[i].name)
          notes += std::string(" sha256 ") + shipped_examples[i].sha256;
    }
  }
  // Back to counting from 0: "object=3" is noted as 2. Object 1 gets no note, just as
  // link_keys_command leaves out object 0.
  if (object > 1) notes += "\n# " + start_object_note(object - 1);
  if (std::string hidden; parameter(query, "hidden", hidden)) {
    HiddenMethod method = HiddenMethod::automatic;
    if (!parse_hidden(hidden, method)) {
      std::fprintf(stderr,
                   "solids: --keys-from-link: the hidden '%s' of '%s' is not auto, back-face or "
                   "depth\n",
                   shown(hidden, 60).c_str(), shown(address, 60).c_str());
      return 2;
    }
    notes += "\n# " + hidden_key_note(method);
  }
  if (!solids.empty()) {
    std::string listed;
    for (const std::string& solid : solids)
      listed += (listed.empty() ? "" : ", ") + shown(solid, 60);
    // The temporary string with the object number lives until fprintf returns, so its c_str()
    // stays valid for the call.
    std::fprintf(stderr, "solids: the address asks for solids: %s%s\n", listed.c_str(),
                 object > 1 ? ("; it starts on object " + std::to_string(object)).c_str() : "");
  }
  std::string text = key_script_file(events, stop);
  // Each note starts with a newline and ends without one, so inserting them before the header's
  // newline puts them on their own lines between the header and the first event.
  text.insert(text.find('\n'), notes);
  OutputFile file;
  // Opened after the keys, object and hidden method have been checked, so an address refused with
  // status 2 never gets as far as path.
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
