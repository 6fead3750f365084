#include "icontool/svg/SvgSource.h"

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "base/Errors.h"

namespace tarvello {

namespace {

constexpr double kCssDotsPerInch = 96;

// Enough of a document's start to pass its prolog, comments and document type.
constexpr std::size_t kSniffBytes = 64 * 1024;

bool isGzip(std::span<const std::uint8_t> file) {
  return file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B;
}

// The gzip stream unpacked, stopping once `limit` bytes are out; `complete` says whether
// the stream ended within them. Damaged streams give what came before the damage.
std::string gunzip(std::span<const std::uint8_t> file, std::size_t limit, bool* complete) {
  z_stream stream{};
  std::string out;
  *complete = false;
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return out;
  stream.next_in = const_cast<Bytef*>(file.data());
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(file.size(), UINT32_MAX));
  char chunk[16384];
  while (out.size() < limit) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    const int status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
    if (status == Z_STREAM_END) {
      *complete = out.size() <= limit;
      break;
    }
    if (status != Z_OK) break;
  }
  inflateEnd(&stream);
  if (out.size() > limit) out.resize(limit);
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool rootIsSvg(std::string_view text) {
  std::size_t at = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  while (true) {
    while (at < text.size() && isSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != '<') return false;
    const std::string_view rest = text.substr(at);
    std::size_t end = std::string_view::npos;
    if (rest.starts_with("<?")) {
      end = rest.find("?>");
      if (end != std::string_view::npos) end += 2;
    } else if (rest.starts_with("<!--")) {
      end = rest.find("-->");
      if (end != std::string_view::npos) end += 3;
    } else if (rest.starts_with("<!DOCTYPE")) {
      // The internal subset in brackets may hold '>' of its own declarations.
      const std::size_t open = rest.find_first_of("[>");
      if (open != std::string_view::npos && rest[open] == '[') {
        const std::size_t close = rest.find("]", open);
        end = close == std::string_view::npos ? close : rest.find('>', close);
      } else {
        end = open;
      }
      if (end != std::string_view::npos) end += 1;
    } else {
      std::size_t nameEnd = 1;
      while (nameEnd < rest.size() && !isSpace(rest[nameEnd]) && rest[nameEnd] != '>' &&
             rest[nameEnd] != '/') {
        ++nameEnd;
      }
      if (nameEnd == rest.size()) return false;
      const std::string_view name = rest.substr(1, nameEnd - 1);
      const std::size_t colon = name.rfind(':');
      return (colon == std::string_view::npos ? name : name.substr(colon + 1)) == "svg";
    }
    if (end == std::string_view::npos) return false;
    at += end;
  }
}

// A reference that leaves the document: not to an element of its own, not a data: URL.
bool external(std::string_view reference) {
  while (!reference.empty() && isSpace(reference.front())) reference.remove_prefix(1);
  if (reference.empty() || reference.front() == '#') return false;
  std::string scheme(reference.substr(0, 5));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return scheme != "data:";
}

void note(std::vector<std::string>& found, std::string_view reference) {
  while (!reference.empty() && isSpace(reference.back())) reference.remove_suffix(1);
  while (!reference.empty() && isSpace(reference.front())) reference.remove_prefix(1);
  if (!external(reference)) return;
  std::string text(reference);
  if (std::find(found.begin(), found.end(), text) == found.end()) found.push_back(text);
}

// Every url(...) and @import "..." of a style text or attribute value.
void noteStyleReferences(std::vector<std::string>& found, std::string_view text) {
  for (std::size_t at = text.find("url("); at != std::string_view::npos;
       at = text.find("url(", at + 4)) {
    const std::size_t close = text.find(')', at);
    if (close == std::string_view::npos) break;
    std::string_view inside = text.substr(at + 4, close - at - 4);
    while (!inside.empty() && isSpace(inside.front())) inside.remove_prefix(1);
    while (!inside.empty() && isSpace(inside.back())) inside.remove_suffix(1);
    if (inside.size() >= 2 && (inside.front() == '"' || inside.front() == '\'') &&
        inside.back() == inside.front()) {
      inside = inside.substr(1, inside.size() - 2);
    }
    note(found, inside);
  }
  for (std::size_t at = text.find("@import"); at != std::string_view::npos;
       at = text.find("@import", at + 7)) {
    std::size_t open = text.find_first_of("\"'", at);
    const std::size_t stop = text.find_first_of(";\n", at);
    if (open == std::string_view::npos || (stop != std::string_view::npos && open > stop)) continue;
    const std::size_t close = text.find(text[open], open + 1);
    if (close == std::string_view::npos) break;
    note(found, text.substr(open + 1, close - open - 1));
  }
}

// One element as the walk over the tags finds it.
struct Element {
  std::int64_t parent = -1;
  std::string id;
  std::vector<std::string> references;  // ids it draws again: href="#x", url(#x)
  std::int64_t cost = 1;
  std::vector<std::int64_t> children;
};

// What a walk over the document's tags finds: its references out and what drawing it costs.
struct Survey {
  std::vector<std::string> external;
  std::vector<Element> elements;
  std::int64_t depth = 0;        // the deepest nesting
  std::int64_t kernelCells = 0;  // the largest convolution kernel
  std::int64_t octaves = 0;      // the most octaves of one turbulence
};

std::int64_t numberAt(std::string_view value) {
  while (!value.empty() && isSpace(value.front())) value.remove_prefix(1);
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || !std::isfinite(number)) return 0;
  return number > 1e12 ? std::int64_t{1000000000000} : static_cast<std::int64_t>(number);
}

// "order" is one or two numbers, the kernel's columns and rows.
std::int64_t kernelCells(std::string_view order) {
  constexpr std::int64_t kCap = 1000000;
  const std::int64_t columns = std::min(numberAt(order), kCap);
  const std::size_t first = order.find_first_not_of(" \t\r\n");
  const std::size_t gap = order.find_first_of(" ,\t\r\n", first);
  const std::int64_t rows =
      gap == std::string_view::npos ? 0 : std::min(numberAt(order.substr(gap + 1)), kCap);
  return columns * (rows == 0 ? columns : rows);
}

// The numbers of path data or a point list, counted by where each one starts.
std::int64_t numbersIn(std::string_view data) {
  std::int64_t count = 0;
  bool inNumber = false;
  for (const char c : data) {
    const bool part = (c >= '0' && c <= '9') || c == '.';
    if (part && !inNumber) ++count;
    inNumber = part;
  }
  return count;
}

// The id a local reference names: "#x" or url(#x), else nothing.
void noteLocal(Element& element, std::string_view value) {
  while (!value.empty() && isSpace(value.front())) value.remove_prefix(1);
  if (value.starts_with("#")) element.references.emplace_back(value.substr(1));
  for (std::size_t at = value.find("url(#"); at != std::string_view::npos;
       at = value.find("url(#", at + 5)) {
    const std::size_t close = value.find_first_of(")\"' ", at + 5);
    if (close == std::string_view::npos) break;
    element.references.emplace_back(value.substr(at + 5, close - at - 5));
  }
}

bool isFilterPrimitive(std::string_view name) { return name.size() > 2 && name.starts_with("fe"); }

// A walk over the tags of the document, done before librsvg sees it and robust to any
// bytes: it only needs to find what a well-formed document holds, and librsvg refuses
// the rest.
Survey survey(std::string_view text) {
  Survey found;
  std::int64_t open = -1;  // the element whose content the walk is in
  std::int64_t depth = 0;
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      const std::size_t end = rest.find("-->");
      at = end == std::string_view::npos ? text.size() : at + end + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      const std::size_t end = rest.find("]]>");
      noteStyleReferences(found.external,
                          rest.substr(9, end == std::string_view::npos ? rest.npos : end - 9));
      at = end == std::string_view::npos ? text.size() : at + end + 3;
      continue;
    }
    if (rest.starts_with("<!")) {
      // Declarations of the document type: an entity or document kept elsewhere is named
      // by a SYSTEM identifier.
      const std::size_t end = rest.find('>');
      const std::string_view declaration = rest.substr(0, end);
      const std::size_t system = declaration.find("SYSTEM");
      if (system != std::string_view::npos) {
        const std::size_t quote = declaration.find_first_of("\"'", system);
        if (quote != std::string_view::npos) {
          const std::size_t close = declaration.find(declaration[quote], quote + 1);
          if (close != std::string_view::npos) {
            note(found.external, declaration.substr(quote + 1, close - quote - 1));
          }
        }
      }
      at += 2;
      continue;
    }
    if (rest.starts_with("<?")) {
      at += 2;
      continue;
    }
    if (rest.starts_with("</")) {
      if (open >= 0) open = found.elements[open].parent;
      depth = std::max<std::int64_t>(0, depth - 1);
      at += 2;
      continue;
    }
    // A start tag: its name, then name="value" pairs up to '>' or "/>".
    std::size_t i = 1;
    while (i < rest.size() && !isSpace(rest[i]) && rest[i] != '>' && rest[i] != '/') ++i;
    std::string_view name = rest.substr(1, i - 1);
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
      name = name.substr(colon + 1);
    }
    Element element;
    element.parent = open;
    if (isFilterPrimitive(name)) element.cost = kSvgFilterPrimitiveCost;
    std::int64_t numbers = 0;
    bool empty = false;
    while (i < rest.size() && rest[i] != '>') {
      if (rest[i] == '/') {
        empty = true;
        ++i;
        continue;
      }
      if (isSpace(rest[i])) {
        ++i;
        continue;
      }
      empty = false;
      const std::size_t nameStart = i;
      while (i < rest.size() && rest[i] != '=' && rest[i] != '>' && !isSpace(rest[i])) ++i;
      std::string_view attribute = rest.substr(nameStart, i - nameStart);
      while (i < rest.size() && isSpace(rest[i])) ++i;
      if (i >= rest.size() || rest[i] != '=') continue;
      ++i;
      while (i < rest.size() && isSpace(rest[i])) ++i;
      if (i >= rest.size() || (rest[i] != '"' && rest[i] != '\'')) continue;
      const std::size_t close = rest.find(rest[i], i + 1);
      if (close == std::string_view::npos) {
        i = rest.size();
        break;
      }
      const std::string_view value = rest.substr(i + 1, close - i - 1);
      i = close + 1;
      if (const std::size_t colon = attribute.rfind(':'); colon != std::string_view::npos) {
        attribute = attribute.substr(colon + 1);
      }
      if (attribute == "href") note(found.external, value);
      noteStyleReferences(found.external, value);
      if (attribute == "id") element.id = std::string(value);
      if (attribute == "href" || value.find("url(#") != std::string_view::npos) {
        noteLocal(element, value);
      }
      if (attribute == "d" || attribute == "points") numbers += numbersIn(value);
      if (name == "feConvolveMatrix" && attribute == "order") {
        const std::int64_t cells = kernelCells(value);
        found.kernelCells = std::max(found.kernelCells, cells);
        element.cost += std::min<std::int64_t>(cells, 1000000) * kSvgKernelCellCost;
      }
      if (name == "feMorphology" && attribute == "radius") {
        element.cost += kSvgFilterPrimitiveCost * std::min<std::int64_t>(numberAt(value), 1000000);
      }
      if (name == "feTurbulence" && attribute == "numOctaves") {
        found.octaves = std::max(found.octaves, numberAt(value));
      }
    }
    element.cost += numbers / kSvgPathNumbersPerCost;
    const std::int64_t index = static_cast<std::int64_t>(found.elements.size());
    if (open >= 0) found.elements[open].children.push_back(index);
    found.elements.push_back(std::move(element));
    if (name == "style") {
      // The text of a style element, up to its end tag.
      const std::size_t end = text.find("</", at + i);
      noteStyleReferences(
          found.external,
          text.substr(at + i, end == std::string_view::npos ? text.npos : end - at - i));
    }
    if (!empty) {
      open = index;
      found.depth = std::max(found.depth, ++depth);
    }
    at += std::max<std::size_t>(i, 1);
  }
  return found;
}

// What drawing the document costs, each reference counting what it refers to again, or
// more than `cap` once it is past it (a reference that refers back to itself is past
// every cap).
std::int64_t drawingCost(const Survey& found, std::int64_t cap) {
  std::map<std::string_view, std::int64_t> byId;
  for (std::size_t i = 0; i < found.elements.size(); ++i) {
    if (!found.elements[i].id.empty()) byId.emplace(found.elements[i].id, i);
  }
  std::vector<std::int64_t> cost(found.elements.size(), -1);  // -1 unknown, -2 in progress
  const std::int64_t over = cap + 1;
  // References may run forwards and nest, so the costs are worked out on an explicit
  // stack rather than by recursion, however deep a chain of references runs.
  auto costOf = [&](std::int64_t root) {
    std::vector<std::int64_t> stack{root};
    while (!stack.empty()) {
      const std::int64_t e = stack.back();
      if (cost[e] >= 0) {
        stack.pop_back();
        continue;
      }
      const Element& element = found.elements[e];
      std::vector<std::int64_t> parts = element.children;
      for (const std::string& id : element.references) {
        const auto target = byId.find(id);
        if (target != byId.end()) parts.push_back(target->second);
      }
      if (cost[e] == -1) {
        cost[e] = -2;
        bool waiting = false;
        for (std::int64_t part : parts) {
          if (cost[part] == -2) return over;
          if (cost[part] == -1) {
            stack.push_back(part);
            waiting = true;
          }
        }
        if (waiting) continue;
      }
      std::int64_t total = element.cost;
      for (std::int64_t part : parts) {
        if (cost[part] < 0) return over;
        total = std::min(over, total + cost[part]);
      }
      cost[e] = total;
      stack.pop_back();
    }
    return cost[root];
  };
  std::int64_t total = 0;
  for (std::size_t i = 0; i < found.elements.size(); ++i) {
    if (found.elements[i].parent < 0)
      total = std::min(over, total + costOf(static_cast<std::int64_t>(i)));
  }
  return total;
}

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, GObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// A handle on the document, read with no base file: with nothing to resolve them against,
// librsvg loads no reference out of the document (data: URLs aside).
HandlePtr parse(const std::string& document) {
  std::unique_ptr<GInputStream, GObjectUnref> stream(g_memory_input_stream_new_from_data(
      document.data(), static_cast<gssize>(document.size()), nullptr));
  GError* error = nullptr;
  HandlePtr handle(rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAGS_NONE,
                                                    nullptr, &error));
  std::unique_ptr<GError, ErrorFree> owned(error);
  if (!handle) throw EInvalidGraphic(kSvgNotValid);
  // Lengths in points, millimetres and inches are at CSS's 96 to the inch, as browsers and
  // librsvg's own converter take them; the library's handles start at 90.
  rsvg_handle_set_dpi(handle.get(), kCssDotsPerInch);
  return handle;
}

struct CairoSurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoFree {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// One document, drawn at any side from any thread. librsvg's handles may not be used by
// two threads at once, so drawings take turns on the one handle: parsing a second handle
// costs as much as drawing all eight Windows sizes (5 ms against 10 ms for a Tango icon),
// so handles of their own would cost the threads more than their waiting does.
class SvgDrawing {
 public:
  SvgDrawing(HandlePtr handle, double width, double height)
      : handle_(std::move(handle)), width_(width), height_(height) {}

  RgbaImage draw(int side) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return drawWith(handle_.get(), side);
  }

 private:
  RgbaImage drawWith(RsvgHandle* handle, int side) const {
    std::unique_ptr<cairo_surface_t, CairoSurfaceFree> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw EOutOfResources(ENOMEM);
    {
      std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
      // The longer side fills the square; the shorter is centred on it.
      const double scale = side / std::max(width_, height_);
      cairo_translate(cr.get(), (side - width_ * scale) / 2, (side - height_ * scale) / 2);
      cairo_scale(cr.get(), scale, scale);
      const RsvgRectangle viewport{0, 0, width_, height_};
      GError* error = nullptr;
      const gboolean drawn = rsvg_handle_render_document(handle, cr.get(), &viewport, &error);
      std::unique_ptr<GError, ErrorFree> owned(error);
      // librsvg gives up on a drawing past its own limits (references nested too deep, too
      // many instanced elements): what it drew is no picture of the document.
      if (!drawn) throw EInvalidGraphic(kSvgNotValid);
    }
    cairo_surface_flush(surface.get());
    return straightRgba(surface.get(), side);
  }

  // Cairo keeps each pixel as one native 32-bit word of premultiplied ARGB; icons keep
  // straight colours, undone with rounding to the nearest.
  static RgbaImage straightRgba(cairo_surface_t* surface, int side) {
    RgbaImage picture{side, side, {}};
    picture.rgba.resize(static_cast<std::size_t>(side) * side * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < side; ++y) {
      const unsigned char* row = data + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < side; ++x) {
        std::uint32_t argb;
        std::memcpy(&argb, row + x * 4, 4);
        const unsigned a = argb >> 24;
        std::uint8_t* out = picture.rgba.data() + (static_cast<std::size_t>(y) * side + x) * 4;
        if (a == 0) {
          std::memset(out, 0, 4);
          continue;
        }
        const unsigned colour[3] = {argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF};
        for (int c = 0; c < 3; ++c) {
          out[c] = static_cast<std::uint8_t>(std::min(255u, (colour[c] * 255 + a / 2) / a));
        }
        out[3] = static_cast<std::uint8_t>(a);
      }
    }
    return picture;
  }

  HandlePtr handle_;
  const double width_;
  const double height_;
  std::mutex mutex_;
};

// The document's own size in pixels, as librsvg's converter takes it: its width and
// height where they are absolute, else its viewBox.
bool documentSize(RsvgHandle* handle, double* width, double* height) {
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, width, height)) return true;
  gboolean hasViewBox = FALSE;
  RsvgRectangle viewBox{};
  rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox,
                                       &viewBox);
  if (!hasViewBox) return false;
  *width = viewBox.width;
  *height = viewBox.height;
  return true;
}

std::string joinedQuoted(const std::vector<std::string>& names) {
  // A document can name thousands; the line names the first few and counts the rest.
  constexpr std::size_t kNamed = 5;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) {
    if (i > 0) text += ", ";
    text += "'" + names[i] + "'";
  }
  if (names.size() > kNamed) text += " and " + std::to_string(names.size() - kNamed) + " more";
  return text;
}

Art readSvgSource(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  return readSvgArt(file, caps);
}

}  // namespace

std::string svgTooLargeText(std::int64_t bytes) {
  return "SVG drawing is larger than " + std::to_string(bytes >> 20) + " MiB";
}

std::string svgOverBudgetText(const std::string& what, std::int64_t limit) {
  return "SVG drawing has more than " + std::to_string(limit) + " " + what;
}

bool isSvgDocument(std::span<const std::uint8_t> file) {
  if (isGzip(file)) {
    bool complete = false;
    return rootIsSvg(gunzip(file, kSniffBytes, &complete));
  }
  const std::span<const std::uint8_t> start = file.first(std::min(file.size(), kSniffBytes));
  return rootIsSvg({reinterpret_cast<const char*>(start.data()), start.size()});
}

std::vector<std::string> svgExternalReferences(std::string_view document) {
  return survey(document).external;
}

Art readSvgArt(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  std::string document;
  if (isGzip(file)) {
    bool complete = false;
    document = gunzip(file, static_cast<std::size_t>(kMaxSvgBytes) + 1, &complete);
    if (document.size() > static_cast<std::size_t>(kMaxSvgBytes)) {
      throw EInvalidGraphic(svgTooLargeText());
    }
    if (!complete) throw EInvalidGraphic(kSvgNotValid);
  } else {
    if (file.size() > static_cast<std::size_t>(kMaxSvgBytes))
      throw EInvalidGraphic(svgTooLargeText());
    document.assign(reinterpret_cast<const char*>(file.data()), file.size());
  }

  // The budget is counted before librsvg parses anything: some of what it refuses to
  // draw, it refuses by ending the process.
  const Survey found = survey(document);
  const SvgBudget budget;
  if (found.depth > budget.maxDepth) {
    throw EInvalidGraphic(svgOverBudgetText("levels of nested elements", budget.maxDepth));
  }
  if (found.kernelCells > budget.maxKernelCells) {
    throw EInvalidGraphic(
        svgOverBudgetText("cells in a convolution kernel", budget.maxKernelCells));
  }
  if (found.octaves > budget.maxOctaves) {
    throw EInvalidGraphic(svgOverBudgetText("octaves in a turbulence", budget.maxOctaves));
  }
  if (drawingCost(found, budget.maxCost) > budget.maxCost) {
    throw EInvalidGraphic(svgOverBudgetText("elements to draw", budget.maxCost));
  }
  HandlePtr handle = parse(document);

  double width = 0;
  double height = 0;
  if (!documentSize(handle.get(), &width, &height)) throw EInvalidGraphic(kSvgHasNoSize);
  if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) {
    throw EInvalidGraphic(kSvgEmpty);
  }
  if (!caps.storageAllowed(256, 256, 32)) throw EOutOfResources(ENOMEM);

  auto drawing = std::make_shared<SvgDrawing>(std::move(handle), width, height);
  Art art = Art::drawn([drawing](int side) { return drawing->draw(side); });
  if (!found.external.empty()) {
    art.warnings.push_back("external references are not followed: " + joinedQuoted(found.external));
  }
  return art;
}

SourceKind svgSourceKind() { return {"SVG", isSvgDocument, readSvgSource}; }

}  // namespace tarvello
