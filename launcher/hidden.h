// --hidden: the method of hiding faces, by name, and how a saved key script
// and an address carry it (a note line "# --hidden depth" after the script's
// first line; the address's hidden parameter), so that a replay draws as the
// run it was saved from. Written only when --hidden was given, so that every
// other saved script and address stays as it was.
#pragma once

#include <string>
#include <string_view>

#include "program/render/depth.h"

// "auto", "back-face", "depth".
const char* hidden_name(HiddenMethod method);
// One of the names above; false for anything else.
bool parse_hidden(std::string_view text, HiddenMethod& method);
// The saved script's note: "--hidden depth".
std::string hidden_key_note(HiddenMethod method);
// The method a saved script's notes name (the comment lines right after its
// first); false when they name none or the text is not a saved script.
bool saved_hidden(std::string_view script, HiddenMethod& method);
// The script text with the note put after its first line.
std::string with_hidden_note(std::string script, HiddenMethod method);
