#include "conversion/AlphaExport.h"

#include "formats/AlphaBitmap.h"
#include "formats/IconRgba.h"
#include "formats/Stream.h"
#include "graphics/Errors.h"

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
