// The solids' reader for the web page: parse_solid (launcher/solid_file.h),
// the very reader and checks --solid uses, in a wasm of its own
// (build-web/site/reader.js and reader.wasm), which the page fetches when a
// solid is first loaded: the conversion of numbers and the checks are most
// of its size, which the page itself need not carry. The page writes a
// file's bytes into its buffer, has them read, and copies the model it
// gives, as one block of bytes (launcher/model/blob.h), into the program's
// wasm (solids_solid_buffer() in entry.cpp).
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "launcher/model/blob.h"
#include "launcher/solid_file.h"

namespace {

std::string bytes;  // the file being read, as the page wrote it
std::string blob;   // the model read last, as model_blob() gives it
std::string said;

}  // namespace

extern "C" {

// Room for the n bytes of a file, which the page writes there before
// reader_read(); null (nothing to write) when n is over the reader's 256 MB,
// which reader_read() then refuses.
EMSCRIPTEN_KEEPALIVE char* reader_buffer(int n) {
  bytes.clear();
  if (n < 0 || static_cast<std::size_t>(n) > max_solid_file_bytes) return nullptr;
  bytes.resize(static_cast<std::size_t>(n));
  return bytes.data();
}

// Reads the n bytes in the buffer as a solid's file named name in messages,
// fitted as --solid fits it by default. Returns 0 with reader_model() the
// model as a block of reader_model_size() bytes and reader_said() the reader's notes, one a line
// ("" when none), or 1 with reader_said() the one line that says what is wrong.
EMSCRIPTEN_KEEPALIVE int reader_read(const char* name, int n) {
  said.clear();
  const std::string path = name;
  std::vector<std::string> notes;
  LoadedModel model;
  const bool read = static_cast<std::size_t>(n) == bytes.size() &&
                    parse_solid(bytes, path, SolidFit::box, model, notes, said);
  blob = read ? model_blob(model) : std::string();
  if (!read && said.empty())
    said = path + ": over " + std::to_string(max_solid_file_bytes >> 20) +
           " MB: a model's file is " + std::to_string(max_solid_file_bytes >> 20) + " MB at most";
  bytes.clear();
  for (const std::string& note : notes)
    said += (said.empty() ? "" : "\n") + note;
  return read ? 0 : 1;
}

EMSCRIPTEN_KEEPALIVE const char* reader_model() {
  return blob.data();
}
EMSCRIPTEN_KEEPALIVE int reader_model_size() {
  return static_cast<int>(blob.size());
}
EMSCRIPTEN_KEEPALIVE const char* reader_said() {
  return said.c_str();
}

}  // extern "C"
