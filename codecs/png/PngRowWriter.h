// PNG streams written a row at a time, so a picture is never held whole on its way to a
// file: what extract writes each icon image through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/png/PngRows.h"
#include "image/RowSource.h"
#include "io/Stream.h"

namespace tarvello {

// Takes a picture's rows from the top as 8-bit RGBA and makes the same bytes encodePng
// makes of the whole picture: the rows are filtered as they come and compressed in the
// same pieces, each as soon as it and the window before it are in, so what is held is the
// compressed stream and a few hundred kilobytes of rows, never the picture.
class PngRowWriter {
 public:
  // A picture of width x height; sides of 0 or less, or so large that the filtered rows
  // could not be counted, fail with EInvalidGraphic "Bitmap image is not valid".
  PngRowWriter(int width, int height);
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // Adds the next row (width * 4 bytes), `count` times over. Adding more rows than the
  // picture has fails with EInvalidGraphic "Bitmap image is not valid".
  void addRow(const std::uint8_t* rgba, int count = 1);

  // Adds every row `rows` gives, from its top; its sides must be the writer's.
  void addRows(RowSource& rows);

  // Writes the whole stream to `out` once every row is in; fails with EInvalidGraphic
  // "Bitmap image is not valid" before writing anything when a row is missing, and with
  // the stream's own failures.
  void finish(WriteStream& out);

 private:
  // Compresses every whole piece the held rows make, and the last one too when `all`.
  void compressReady(bool all);

  int width_;
  int height_;
  int rowsIn_ = 0;
  png::RowFilter filter_;
  std::vector<std::uint8_t> filtered_;  // filter byte and filtered row, one row's worth
  // Filtered bytes from `heldFrom_` on: the pieces not yet compressed and the window
  // before the first of them.
  std::vector<std::uint8_t> held_;
  std::uint64_t heldFrom_ = 0;
  std::uint64_t total_ = 0;        // filtered bytes of the whole picture
  std::size_t pieceCount_ = 0;
  std::size_t nextPiece_ = 0;      // the first piece not yet compressed
  std::uint32_t adler_ = 1;
  std::vector<std::uint8_t> compressed_;  // the deflate data of the pieces done so far
};

}  // namespace tarvello
