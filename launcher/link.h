// Addresses that replay a run: a key script as the web page's ?keys= in the
// compact form, and back (solids --link-keys, --keys-from-link; the page's
// Share button makes the same addresses). Each failure is one line, without
// the "solids: " that main puts in front.
#pragma once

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

// The two commands, run in place of a run: the address printed on standard
// output, or the script written to path ('-': standard output) whole or not
// at all, in the layout --save-keys writes. Each returns the exit status: 0,
// 2 for what is wrong as given (a file that cannot be read, no key script),
// 1 when the script cannot be written; a message said on standard error.
int link_keys_command(const std::string& path, const std::string& base);
int keys_from_link_command(const std::string& address, const std::string& path);
