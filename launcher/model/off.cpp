// The OFF reader ([ST][C][N]OFF, three dimensions); see mesh.h. A line per
// vertex and per face, as Geomview writes them; the words of a line in a
// list reused from line to line.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/colour.h"
#include "launcher/model/mesh.h"
#include "launcher/model/text.h"

namespace {

// OFF's first word: [ST][C][N][4][n]OFF. extra: the numbers a vertex line may
// carry after x, y and z (normals, colour, texture place), as allowed counts.
bool off_header(std::string_view w, bool& four, int extra[2], int& extras) {
  // The size test has to come first, since w.size() - 3 would wrap round on a shorter word and
  // substr would throw.
  if (w.size() < 3 || w.substr(w.size() - 3) != "OFF") return false;
  std::string_view p = w.substr(0, w.size() - 3);
  bool st = false, c = false, n = false, nd = false;
  four = false;
  // The marks are taken in one fixed order, each at most once, and whatever is left over makes the
  // word no header: 'CNOFF' passes, but 'NCOFF' loses its N, keeps the C and is refused.
  if (p.substr(0, 2) == "ST") st = true, p.remove_prefix(2);
  if (!p.empty() && p[0] == 'C') c = true, p.remove_prefix(1);
  if (!p.empty() && p[0] == 'N') n = true, p.remove_prefix(1);
  if (!p.empty() && p[0] == '4') four = true, p.remove_prefix(1);
  if (!p.empty() && p[0] == 'n') nd = true, p.remove_prefix(1);
  if (!p.empty()) return false;
  // An 'n' header is reported through the same flag as '4', so the caller turns both away with one
  // test.
  four = four || nd;
  const int base = (n ? 3 : 0) + (st ? 2 : 0);
  extra[0] = base;
  extras = 1;
  // A colour may come with or without alpha, hence two allowed counts. For 'STCNOFF' base is 3 + 2
  // = 5, so extra is {8, 9} and a vertex line holds 11 or 12 numbers; for plain 'OFF' it is 3
  // alone. extra[1] is left unset without C, so it may be read only when extras is 2.
  if (c) extra[0] = base + 3, extra[1] = base + 4, extras = 2;
  return true;
}

// Walks the bytes once, forwards, without copying them: the words handed out are views into the
// source's bytes and hold only as long as those do. at_ never passes stop_.
class Lines {
 public:
  explicit Lines(std::string_view bytes) : at_(bytes.data()), stop_(bytes.data() + bytes.size()) {}
  // The words of the next line that has any, with its number; false at the end
  // (line then the last line's number).
  bool next(std::vector<std::string_view>& words, std::size_t& line) {
    words.clear();
    while (at_ < stop_) {
      // Counted before the line is looked at, so blank lines keep their place in the numbering and
      // messages name the line an editor would show.
      ++line_;
      const char* eol =
          static_cast<const char*>(std::memchr(at_, '\n', static_cast<std::size_t>(stop_ - at_)));
      // The last line may lack its newline; it then runs to the end of the bytes, and at_ lands on
      // stop_ rather than one past it.
      if (!eol) eol = stop_;
      const char* w = at_;
      at_ = eol < stop_ ? eol + 1 : stop_;
      for (std::string_view word = next_word(w, eol); !word.empty(); word = next_word(w, eol))
        words.push_back(word);
      if (!words.empty()) {
        line = line_;
        return true;
      }
    }
    line = line_;
    return false;
  }
  std::size_t count() const { return line_; }

 private:
  const char* at_;
  const char* stop_;
  std::size_t line_ = 0;
};

}  // namespace

bool read_off(const ModelSource& source, Mesh& mesh, std::string& error) {
  mesh = Mesh{};
  mesh.up = UpAxis::y;
  auto fail = [&](std::size_t line, const std::string& what) {
    error = source.path + ":" + std::to_string(line) + ": " + what;
    return false;
  };
  Lines lines(source.bytes);
  std::vector<std::string_view> words;
  std::size_t line = 0;
  if (!lines.next(words, line)) return fail(1, "an OFF file starts with its header ('OFF')");
  bool four = false;
  int extra[2] = {0, 0}, extras = 0;
  if (!off_header(words[0], four, extra, extras))
    return fail(line, quoted(words[0]) + " is not an OFF header");
  if (four) return fail(line, quoted(words[0]) + ": only three-dimensional OFF files are taken");
  // The counts may share the header's line ('OFF 8 6 12') or stand on the next one with words. If
  // there is no such line, next leaves words empty and the size test below reports it.
  words.erase(words.begin());
  if (words.empty()) lines.next(words, line);
  long counts[3] = {0, 0, 0};
  if (words.size() < 2 || words.size() > 3)
    return fail(line, "the counts line holds the number of vertices, of faces and of edges");
  // The number of edges may be missing; when given it must still be a count, but nothing further
  // is made of it.
  for (std::size_t i = 0; i < words.size(); ++i)
    if (!parse_whole(words[i], counts[i], false))
      return fail(line, quoted(words[i]) + " is not a count");
  const auto vertices = static_cast<std::size_t>(counts[0]);
  const auto faces = static_cast<std::size_t>(counts[1]);
  if (vertices > max_model_vertices)
    return fail(line, count_text(vertices) + " vertices: a model has at most " +
                          count_text(max_model_vertices));
  if (faces > max_model_faces)
    return fail(line,
                count_text(faces) + " faces: a model has at most " + count_text(max_model_faces));
  // Kept apart because line moves on with each line read, while later messages still point back to
  // the counts.
  const std::size_t header_line = line;
  // Room as the counts say, but no more than the bytes can hold (a line of
  // two bytes at the least each), so that a short file promising much takes
  // little.
  const std::size_t room = source.bytes.size() / 2;
  // A file of 40 bytes that promises a million vertices reserves room for 20 of them, 60 floats.
  mesh.xyz.reserve(3 * std::min(vertices, room));
  mesh.face_start.reserve(std::min(faces, room) + 1);
  // Reports a file that stops early. A vertex enters the mesh only after its whole line has been
  // read, and a face only after its own, so the two counts are of complete records.
  auto ended = [&]() {
    return fail(lines.count(), "the file ends after " +
                                   plural(mesh.vertex_count(), "vertex", "vertices") + " and " +
                                   plural(mesh.face_count(), "face", "faces") + " of the " +
                                   count_text(vertices) + " and " + count_text(faces) +
                                   " its counts (line " + std::to_string(header_line) + ") give");
  };
  std::string why;
  for (std::size_t v = 0; v < vertices; ++v) {
    if (!lines.next(words, line)) return ended();
    const int n = static_cast<int>(words.size());
    // A line shorter than three words gives a negative n - 3, which matches neither allowed count,
    // so x, y and z are sure to be there below.
    if (n - 3 != extra[0] && (extras < 2 || n - 3 != extra[1])) {
      std::string allowed = std::to_string(3 + extra[0]);
      if (extras > 1) allowed += " or " + std::to_string(3 + extra[1]);
      return fail(line, "a vertex line holds " + allowed + " numbers here (x, y, z" +
                            (extra[0] ? " and what the header names" : "") + "), not " +
                            std::to_string(n));
    }
    float p[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
      float value = 0;
      // The numbers after z are parsed too, so a bad word among them fails the file, though only
      // the first three are kept.
      if (!parse_float(words[static_cast<std::size_t>(i)], value, why)) return fail(line, why);
      if (i < 3) p[i] = value;
    }
    mesh.xyz.insert(mesh.xyz.end(), p, p + 3);
    // Reported once in 65536 vertices, the first included. The share stays below 0.5, where the
    // faces' half begins.
    if (source.progress && v % 65536 == 0)
      source.progress(0.5 * static_cast<double>(v) / static_cast<double>(vertices + faces));
  }
  for (std::size_t f = 0; f < faces; ++f) {
    if (!lines.next(words, line)) return ended();
    long n = 0;
    if (!parse_whole(words[0], n, false))
      return fail(line, "a face line starts with its number of corners, not " + quoted(words[0]));
    // This limit is tested before n + 1 and the sum of corners are formed, which keeps both from
    // overflowing on a huge number.
    if (static_cast<std::size_t>(n) > max_face_corners)
      return fail(line, "a face of " + count_text(static_cast<std::size_t>(n)) +
                            " corners: a face has at most " + count_text(max_face_corners));
    // Words beyond the corners are allowed here; they are counted as the colour further down.
    if (static_cast<long>(words.size()) < n + 1)
      return fail(line, "the face names " + std::to_string(words.size() - 1) + " of its " +
                            std::to_string(n) + " corners");
    if (mesh.corners.size() + static_cast<std::size_t>(n) > max_model_corners)
      return fail(line, "a corner more than the " + count_text(max_model_corners) +
                            " a model's faces can have together");
    for (long k = 1; k <= n; ++k) {
      long index = 0;
      const std::string_view w = words[static_cast<std::size_t>(k)];
      if (!parse_whole(w, index, true)) return fail(line, quoted(w) + " is not a vertex number");
      // Since all vertices are read before the first face, the number can be checked against the
      // full count at once. With 8 vertices, 7 is the last one taken.
      if (index < 0 || index >= counts[0])
        return fail(line, "vertex " + std::to_string(index) +
                              " does not exist: the vertices are numbered 0 to " +
                              std::to_string(counts[0] - 1));
      mesh.corners.push_back(static_cast<uint32_t>(index));
    }
    int8_t colour = -1;
    // What remains after the count and its n corners: '3 0 1 2 255 0 0' has 7 words, so 7 - 3 - 1
    // = 3 of them are colour.
    const std::size_t colour_words = words.size() - static_cast<std::size_t>(n) - 1;
    if (colour_words == 3 || colour_words == 4) {
      double rgb[4] = {0, 0, 0, 0};
      bool whole = true;
      for (std::size_t i = 0; i < colour_words; ++i) {
        const std::string_view w = words[static_cast<std::size_t>(n) + 1 + i];
        float value = 0;
        if (!parse_float(w, value, why)) return fail(line, why);
        rgb[i] = value;
        // The scale is chosen by how the numbers are written, for the face as a whole: one word
        // with a point or an exponent puts all of them on 0 to 1. So '1 0 0' is an almost black 1
        // of 255, while '1.0 0 0' is full red.
        whole = whole && w.find_first_of(".eE") == std::string_view::npos;
      }
      const double top = whole ? 255.0 : 1.0;
      for (std::size_t i = 0; i < colour_words; ++i)
        if (rgb[i] < 0 || rgb[i] > top)
          return fail(line, std::string("a face's colour takes numbers from 0 to ") +
                                (whole ? "255" : "1.0") + ", not " +
                                quoted(words[static_cast<std::size_t>(n) + 1 + i]));
      const double scale = 255.0 / top;
      // Alpha has passed the range check by now but has no part in the choice of colour.
      colour = nearest_colour(rgb[0] * scale, rgb[1] * scale, rgb[2] * scale);
    } else if (colour_words == 1) {
      // An entry of a colour map the file does not hold: no colour.
      long index = 0;
      if (!parse_whole(words.back(), index, false))
        return fail(line, quoted(words.back()) + " is not a colour-map number");
    } else if (colour_words != 0) {
      return fail(line, "after its " + std::to_string(n) +
                            " corners a face takes a colour of 3 or 4 numbers (red, green, "
                            "blue, alpha) or none, not " +
                            std::to_string(colour_words) + " numbers");
    }
    // The end of this face's corners, which is also the start of the next one's, so it must be
    // pushed after the last corner.
    mesh.face_start.push_back(static_cast<uint32_t>(mesh.corners.size()));
    mesh.face_colour.push_back(colour);
    mesh.face_where.push_back(static_cast<uint32_t>(line));
    if (source.progress && f % 65536 == 0)
      source.progress(0.5 + 0.5 * static_cast<double>(f) / static_cast<double>(faces));
  }
  // Counts that are too small are an error here: the lines left over mean that vertices and faces
  // may have been split in the wrong place.
  if (lines.next(words, line))
    return fail(line, "more than the " + plural(vertices, "vertex", "vertices") + " and " +
                          plural(faces, "face", "faces") + " its counts (line " +
                          std::to_string(header_line) + ") give");
  if (source.progress) source.progress(1.0);
  return true;
}
