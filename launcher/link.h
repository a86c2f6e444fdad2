// Addresses that replay a run: a key script as the web page's ?keys= in the
// compact form, and back (solids --link-keys, --keys-from-link; the page's
// Share button makes the same addresses). Each failure is one line, without
// the "solids: " that main puts in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/key_script.h"

// The address on the site `base` (the page's address, "https://host/solids/")
// that replays these keys: base, then "?keys=" ("&keys=" when base has a
// query already) and the compact script. False with error for a base that
// is empty, holds whitespace or a '#' (what follows it never reaches the
// page) or has a keys parameter already, or for keys no script can hold.
bool link_address(const std::vector<KeyEvent>& events, int64_t stop_frame, std::string_view base,
                  std::string& address, std::string& error);

// The key script of an address: its keys parameter (percent-decoded, '+' a
// space, as the page reads it), in either form. False with error when the
// address has none or it is no key script.
bool link_key_script(std::string_view address, std::vector<KeyEvent>& events, int64_t& stop_frame,
                     std::string& error);

// The example solids shipped with the program (examples/), which the site
// has too, under examples/NAME: each file's name and the SHA-256 of its
// bytes (made by the build from the folder).
struct ShippedExample {
  const char* name;
  const char* sha256;
};
extern const ShippedExample shipped_examples[];
extern const std::size_t shipped_example_count;

// What an address says of a loaded solid, from a saved key script's note
// (the path as --solid was given, the file's digest): "examples/NAME" for a
// shipped example (by its bytes, wherever the file was), else a relative
// path that stays in its folder as written. False with why ("an absolute
// path", ...) when an address cannot carry it.
bool link_solid(const std::string& path, const std::string& digest, std::string& address_path,
                std::string& why);

// The two commands, run in place of a run: the address printed on standard
// output, or the script written to path ('-': standard output) whole or not
// at all, in the layout --save-keys writes. Each returns the exit status: 0,
// 2 for what is wrong as given (a file that cannot be read, no key script),
// 1 when the script cannot be written; a message said on standard error.
// --link-keys carries the saved run's solids (?solid=, as link_solid says,
// one line on standard error for each it cannot) and the object it started
// on (?object=N) before ?keys=; --keys-from-link names the solids an
// address asks for, in one line on standard error, and writes them and the
// object into the script's notes as --save-keys would.
int link_keys_command(const std::string& path, const std::string& base);
int keys_from_link_command(const std::string& address, const std::string& path);
