// The kitty graphics protocol: the page scaled (pixel_fit.h) and sent once as
// an image, as an indexed PNG, base64 in chunks of 4096; after that, each
// changed rectangle as an edit of that image's frame at its place. The image
// is placed at the picture's cell, one terminal pixel per image pixel (sharp,
// nothing for the terminal to scale), and deleted by clear_sequence().
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/picture.h"
#include "host/terminal/pixel_fit.h"

class KittyPicture : public TerminalPicture {
 public:
  // The image's number: the terminal keeps one image of that number per
  // screen.
  static constexpr int image_id = 1797;
  // base64 characters in one chunk: the protocol's limit.
  static constexpr size_t chunk = 4096;

  explicit KittyPicture(bool square);
  ~KittyPicture() override;
  KittyPicture(const KittyPicture&) = delete;
  KittyPicture& operator=(const KittyPicture&) = delete;

  void resize(int cols, int rows, int cell_width, int cell_height) override;
  const std::string& paint(const uint8_t* page) override;
  std::string_view clear_sequence() const override;

  const PixelFit& fit() const { return fit_; }

 private:
  // The image rectangle (x, y, w, h) as an indexed 4-bit PNG in png_.
  void encode_png(const uint8_t* page, int x, int y, int w, int h);
  void put_command(std::string_view keys);

  bool square_;
  PixelFit fit_;
  PageChanges changes_;
  bool sent_ = false;  // the image is on the terminal
  z_stream zlib_{};
  std::vector<uint8_t> rows_;  // filter byte and packed pixels of each row
  std::vector<uint8_t> png_;
  std::string keys_;  // the keys of the command being written
  std::string out_;
};

// n in decimal appended to out, without allocating beyond out's capacity.
void append_number(std::string& out, int n);
// Base64 of data appended to out (standard alphabet, padded).
void append_base64(std::string& out, const uint8_t* data, size_t size);
