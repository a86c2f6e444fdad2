// The format of a model's file from its bytes alone; see mesh.h.
//
// A binary STL is an 80-byte header, a count of triangles and 50 bytes for
// each: when the count gives the file's size exactly, it is one, whatever the
// header says (many begin with the word "solid", as an ASCII STL does). One
// that begins with "solid" is ASCII only when its first bytes are text and
// a "facet" follows. A file that matches no format's opening but holds
// control bytes in its first 84 (a binary STL cut short or damaged, most
// likely) goes to the STL reader too, which says what is wrong with it in
// those terms; every other file is OBJ, which names no opening of its own.
#include <cstring>

#include "launcher/model/mesh.h"
#include "launcher/model/read_support.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool starts_with_word(std::string_view text, std::string_view word) {
  return text.substr(0, word.size()) == word &&
         (text.size() == word.size() || is_space(text[word.size()]));
}

// Past a UTF-8 byte-order mark, which some Windows tools write before
// text, and the spaces after it.
std::string_view trimmed_front(std::string_view bytes) {
  std::size_t i = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (i < bytes.size() && is_space(bytes[i]))
    ++i;
  return bytes.substr(i);
}

// Bytes no text file holds: NUL and the control characters but the spaces
// (tab, line feed, vertical tab, form feed, carriage return) and ESC.
bool has_control_bytes(std::string_view bytes) {
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 && !is_space(c) && u != 27) return true;
  }
  return false;
}

// OFF's first word, on the first line with one ('#' starts a comment):
// [ST][C][N][4][n]OFF. The four-dimensional variants are OFF too: the OFF
// reader refuses them in its own words.
bool is_off(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    while (i < bytes.size() && is_space(bytes[i]))
      ++i;
    if (i == bytes.size()) return false;
    if (bytes[i] == '#') {
      while (i < bytes.size() && bytes[i] != '\n')
        ++i;
      continue;
    }
    std::size_t end = i;
    while (end < bytes.size() && !is_space(bytes[end]) && bytes[end] != '#')
      ++end;
    std::string_view w = bytes.substr(i, end - i);
    if (w.size() < 3 || w.substr(w.size() - 3) != "OFF") return false;
    w.remove_suffix(3);
    if (w.substr(0, 2) == "ST") w.remove_prefix(2);
    for (char c : {'C', 'N', '4', 'n'})
      if (!w.empty() && w[0] == c) w.remove_prefix(1);
    return w.empty();
  }
  return false;
}

}  // namespace

ModelFormat detect_model_format(std::string_view bytes) {
  const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() >= 84) {
    const uint64_t count = model_read::le32(u + 80);
    if (84 + 50 * count == bytes.size()) return ModelFormat::stl_binary;
  }
  if (bytes.substr(0, 4) == "glTF") return ModelFormat::glb;
  if (bytes.substr(0, 4) == "ply\n" || bytes.substr(0, 5) == "ply\r\n") return ModelFormat::ply;
  const std::string_view text = trimmed_front(bytes);
  if (starts_with_word(text, "solid")) {
    if (has_control_bytes(bytes.substr(0, 84))) return ModelFormat::stl_binary;
    if (bytes.find("facet") != std::string_view::npos) return ModelFormat::stl_ascii;
  }
  if (!text.empty() && text[0] == '{' && bytes.find("\"asset\"") != std::string_view::npos)
    return ModelFormat::gltf;
  if (is_off(bytes)) return ModelFormat::off;
  if (has_control_bytes(bytes.substr(0, 84))) return ModelFormat::stl_binary;
  return ModelFormat::obj;
}
