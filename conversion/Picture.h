// What a preview holds: nothing, a bitmap or an icon.
#pragma once

#include <variant>

#include "formats/Bitmap.h"
#include "formats/Icon.h"

namespace tarvello {

// A preview's own picture object. Giving it a picture makes a copy that shares the
// giver's image, so the giver can be released while the preview still shows it.
class Picture {
 public:
  bool empty() const { return std::holds_alternative<std::monostate>(content_); }
  void clear() { content_ = std::monostate{}; }
  void assign(const TBitmap& bitmap) { content_ = bitmap; }
  void assign(const TIcon& icon) { content_ = icon; }

  const TBitmap* bitmap() const { return std::get_if<TBitmap>(&content_); }
  TIcon* icon() { return std::get_if<TIcon>(&content_); }
  const TIcon* icon() const { return std::get_if<TIcon>(&content_); }

 private:
  std::variant<std::monostate, TBitmap, TIcon> content_;
};

}  // namespace tarvello
