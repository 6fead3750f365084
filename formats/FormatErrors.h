// The texts of failures that the picture files raise, spelled once for every reader and
// writer of them.
#pragma once

namespace tarvello {

inline constexpr const char* kIconImageNotValid = "Icon image is not valid";
inline constexpr const char* kBitmapImageNotValid = "Bitmap image is not valid";
inline constexpr const char* kCannotChangeIconSize = "Cannot change the size of an icon";

}  // namespace tarvello
