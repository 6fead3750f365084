// Writing the working image list's picture as a bitmap that keeps its transparency.
#pragma once

#include <string>

#include "conversion/ImageList.h"

namespace tarvello {

// Writes image `index` of the list as a 32-bit bitmap with a version-5 header and an alpha
// channel: its opacity where it has one, else opaque where the mask is clear and fully
// transparent where it is set. The target is replaced only once the whole file is written.
// Fails with EInvalidOperation when there is no such image.
void saveImageWithAlpha(const TImageList& list, int index, const std::string& path);

}  // namespace tarvello
