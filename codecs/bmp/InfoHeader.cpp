/*
 * Reads and writes the info header field by field in file order, so the reader and the writer stay
 * mirror images; the reader takes the size word from the caller rather than the stream.
 */
#include "codecs/bmp/InfoHeader.h"

namespace tarvello {

// Consumes exactly the 36 bytes after the size word; a longer header's extra fields are left in
// the stream for the caller.
BITMAPINFOHEADER readInfoHeaderFields(ByteReader& in, std::uint32_t size) {
  BITMAPINFOHEADER h;
  h.biSize = size;
  h.biWidth = in.i32();
  h.biHeight = in.i32();
  h.biPlanes = in.u16();
  h.biBitCount = in.u16();
  h.biCompression = in.u32();
  h.biSizeImage = in.u32();
  h.biXPelsPerMeter = in.i32();
  h.biYPelsPerMeter = in.i32();
  h.biClrUsed = in.u32();
  h.biClrImportant = in.u32();
  return h;
}

void putInfoHeader(std::vector<std::uint8_t>& out, const BITMAPINFOHEADER& h) {
  putU32(out, h.biSize);
  putI32(out, h.biWidth);
  putI32(out, h.biHeight);
  putU16(out, h.biPlanes);
  putU16(out, h.biBitCount);
  putU32(out, h.biCompression);
  putU32(out, h.biSizeImage);
  putI32(out, h.biXPelsPerMeter);
  putI32(out, h.biYPelsPerMeter);
  putU32(out, h.biClrUsed);
  putU32(out, h.biClrImportant);
}

}  // namespace tarvello
