/*
 * Writes one slot of the image list as a bitmap with alpha: the slot becomes RGBA, is encoded, and
 * is written through a writer whose commit follows the last byte.
 */
#include "conversion/AlphaExport.h"

#include "codecs/bmp/AlphaBitmap.h"
#include "formats/MaskPicture.h"
#include "io/Save.h"
#include "base/Errors.h"

namespace tarvello {

void saveImageWithAlpha(const TImageList& list, int index, const std::string& path) {
  const ImageSlot* slot = list.slot(index);
  if (!slot) throw EInvalidOperation("No image to write");
  const std::vector<std::uint8_t> bytes = encodeAlphaBitmap(iconPictureToRgba(*slot));
  AtomicFileWriter file(path);
  file.writeExact(bytes.data(), bytes.size());
  file.commit();
}

}  // namespace tarvello
