// SVG sources: told by their root element, drawn at each size as librsvg draws them,
// never reaching outside the document, and refused by name when they would cost too much.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/ico/Directory.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/png/Png.h"
#include "icontool/IconMake.h"
#include "icontool/svg/SvgSource.h"
#include "support/IcoBuilder.h"
#include "support/Process.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Copies the string's bytes one for one, with no terminating zero.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Builds a gzip stream: 16 + MAX_WBITS asks zlib for the gzip wrapper rather than its own, and
// level 1 keeps building the large cases quick.
std::vector<std::uint8_t> gzipped(const std::vector<std::uint8_t>& plain) {
  z_stream stream{};
  deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // One Z_FINISH call compresses the whole input at once, so the buffer is sized from
  // deflateBound, with 32 more bytes of headroom.
  std::vector<std::uint8_t> out(deflateBound(&stream, plain.size()) + 32);
  stream.next_in = const_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Trims the buffer to the bytes deflate actually wrote.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Rows lie top to bottom with 4 bytes per pixel and no padding, so x 16, y 7 in a 32-wide image
// starts at byte (7 * 32 + 16) * 4 = 960. The cast widens y before multiplying.
Pixel pixelAt(const RgbaImage& image, int x, int y) {
  Pixel p{};
  std::memcpy(p.data(), image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4, 4);
  return p;
}

// The largest difference between two pictures of one size over premultiplied RGBA, where
// the hidden colour of a clear pixel does not count.
int premultipliedDistance(const RgbaImage& a, const RgbaImage& b) {
  // Runs over a's bytes, so b must hold at least as many.
  int worst = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      // Each colour channel is scaled by alpha with rounding to nearest. Colour 255 at alpha 128
      // gives (32640 + 127) / 255 = 128. Any colour at alpha 0 gives 0, so two clear pixels with
      // different colours count as equal.
      const int va = c == 3 ? a.rgba[i + 3] : (a.rgba[i + c] * a.rgba[i + 3] + 127) / 255;
      const int vb = c == 3 ? b.rgba[i + 3] : (b.rgba[i + c] * b.rgba[i + 3] + 127) / 255;
      worst = std::max(worst, std::abs(va - vb));
    }
  }
  return worst;
}

// The root tag is left open so each document appends its own attributes and closes it. The xlink
// namespace is declared so xlink:href attributes parse.
const std::string kHead =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ";
// A square drawing with a gradient, half-clear strokes and curves: edges and blends that a
// drawing made another way than librsvg's would show.
const std::string kBadge =
    kHead +
    "width=\"48\" height=\"48\" viewBox=\"0 0 48 48\"><defs><linearGradient id=\"g\" "
    "x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#f80\"/>"
    "<stop offset=\"1\" stop-color=\"#06c\" stop-opacity=\"0.4\"/></linearGradient>"
    "</defs><circle cx=\"24\" cy=\"24\" r=\"20\" fill=\"url(#g)\" stroke=\"#123\" "
    "stroke-opacity=\"0.5\" stroke-width=\"3\"/><path d=\"M10 30 Q24 4 38 30\" "
    "fill=\"none\" stroke=\"#fff\" stroke-width=\"2.5\"/></svg>";

// name becomes the test's name; svg is the verdict isSvgDocument must give for file.
struct Recognition {
  const char* name;
  std::vector<std::uint8_t> file;
  bool svg;
};
// Lets gtest print a case by its name instead of dumping the byte vector.
void PrintTo(const Recognition& c, std::ostream* out) { *out << c.name; }

class SvgRecognition : public testing::TestWithParam<Recognition> {};

TEST_P(SvgRecognition, RootElementDecidesNotName) {
  EXPECT_EQ(isSvgDocument(GetParam().file), GetParam().svg);
}

// A byte-order mark, a comment holding a '>', and a doctype whose entity holds "<g>" all come
// before the root. A scan that took the first tag or the first '>' for the root would be misled by
// them.
const std::string kProlog =
    "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn by hand > -->\n"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\" [<!ENTITY e \"<g>\">]>\n";

// Each name is returned verbatim as a test name, so it must be unique and hold only letters,
// digits and underscores.
const Recognition kRecognitions[] = {
    {"Bare", bytesOf("<svg/>"), true},
    {"PrologCommentAndDoctype", bytesOf(kProlog + kBadge), true},
    {"Prefixed", bytesOf("<s:svg xmlns:s=\"http://www.w3.org/2000/svg\"/>"), true},
    {"Gzipped", gzipped(bytesOf(kProlog + kBadge)), true},
    {"HtmlHoldingSvg", bytesOf("<html><svg/></html>"), false},
    {"LongerName", bytesOf("<svgx/>"), false},
    {"SvgOnlyInAComment", bytesOf("<!-- <svg/> -->"), false},
    {"GzippedText", gzipped(bytesOf("just text, no tags")), false},
    {"CutInTheProlog", bytesOf("<?xml version=\"1.0\""), false},
};
INSTANTIATE_TEST_SUITE_P(Sources, SvgRecognition, testing::ValuesIn(kRecognitions),
                         [](const testing::TestParamInfo<Recognition>& c) { return c.param.name; });

// The registered row must agree with the direct calls: its name, its recogniser and its reader all
// accept the badge.
TEST(SvgRecognition, SourceKindRowReadsAsDrawing) {
  const SourceKind kind = svgSourceKind();
  EXPECT_STREQ(kind.name, "SVG");
  EXPECT_TRUE(kind.recognises(bytesOf(kBadge)));
  EXPECT_TRUE(kind.read(bytesOf(kBadge), limits::Limits()).drawable());
}

// librsvg's own converter's drawing of `file` at side x side.
RgbaImage librsvgDrawing(const std::string& file, int side) {
  // A missing converter throws rather than skipping, so the comparison can never pass unchecked.
  const std::optional<std::filesystem::path> convert = test::findProgram("rsvg-convert");
  if (!convert) throw std::runtime_error("rsvg-convert (librsvg2-bin) is not installed");
  const test::TempDir dir;
  const std::string out = dir.file("direct.png");
  // The converter gets the file's path, not its bytes, so it resolves relative references against
  // the document's folder.
  const test::CommandResult run = test::runCommand(
      {convert->string(), "-w", std::to_string(side), "-h", std::to_string(side), "-o", out, file});
  // A failed run throws with the converter's output, so the test fails with that output in its
  // message.
  if (run.status != 0) throw std::runtime_error("rsvg-convert failed: " + run.output);
  const std::vector<std::uint8_t> png = test::readFile(out);
  // The temporary directory goes away when the function returns, so the PNG is read and decoded
  // before then.
  return decodePng(png, png.size(), limits::Limits());
}

class SvgAgainstLibrsvg : public testing::TestWithParam<std::string> {};

TEST_P(SvgAgainstLibrsvg, EachSizeWithinOneLevelOfLibrsvgsOwnDrawing) {
  const test::TempDir dir;
  // The badge exists only as a string, so it is written to a temporary file for the converter. The
  // other cases come from the corpus. dir must outlive the loop because path points into it.
  const std::string path = GetParam() == "badge" ? dir.write("badge.svg", bytesOf(kBadge))
                                                 : test::corpusFile(GetParam());
  const Art art = readSvgArt(test::readFile(path), limits::Limits());
  ASSERT_TRUE(art.drawable());
  // None of these documents references anything outside itself, so any warning is unexpected.
  EXPECT_TRUE(art.warnings.empty());
  for (int side : kWindowsSizes) {
    const RgbaImage drawn = art.drawAt(side);
    ASSERT_EQ(drawn.width, side);
    ASSERT_EQ(drawn.height, side);
    // Each size runs the converter afresh, and the two drawings may differ by at most one level
    // once premultiplied.
    EXPECT_LE(premultipliedDistance(drawn, librsvgDrawing(path, side)), 1) << side;
  }
}
INSTANTIATE_TEST_SUITE_P(Drawings, SvgAgainstLibrsvg,
                         testing::Values("badge", "svg/tango/utilities-terminal.svg",
                                         "svg/tango/user-home.svg"),
                         [](const testing::TestParamInfo<std::string>& c) {
                           // "svg/tango/utilities-terminal.svg" becomes "utilities-terminal.svg",
                           // then "utilities-terminal", then "utilitiesterminal". For "badge",
                           // rfind gives npos and npos + 1 wraps to 0, so the whole name is kept.
                           std::string name = c.param.substr(c.param.rfind('/') + 1);
                           name = name.substr(0, name.find('.'));
                           // Hyphens are removed because gtest test names allow only letters,
                           // digits and underscores.
                           std::erase(name, '-');
                           return name;
                         });

TEST(SvgDrawing, WideBoxIsCentredOnTransparentSquare) {
  // 40 x 20 of flat red: at 32 a side it is 32 x 16, with 8 clear rows above and below.
  const Art art = readSvgArt(
      bytesOf(kHead +
              "viewBox=\"0 0 40 20\"><rect width=\"40\" height=\"20\" fill=\"red\"/></svg>"),
      limits::Limits());
  const RgbaImage drawn = art.drawAt(32);
  // Row 7 is the last clear row above the box and row 24 (8 + 16) is the first clear row below it.
  for (int y : {0, 7, 24, 31}) EXPECT_EQ(pixelAt(drawn, 16, y), (Pixel{0, 0, 0, 0})) << y;
  // Red at x 0 shows the box fills the full width, with no side margins.
  for (int y : {8, 16, 23}) EXPECT_EQ(pixelAt(drawn, 0, y), (Pixel{255, 0, 0, 255})) << y;
}

TEST(SvgDrawing, CompressedDocumentDrawsAsThePlainOne) {
  const Art plain = readSvgArt(bytesOf(kBadge), limits::Limits());
  const Art packed = readSvgArt(gzipped(bytesOf(kBadge)), limits::Limits());
  // Whole pixel buffers are compared, so every byte must match, not just be near.
  EXPECT_EQ(plain.drawAt(40).rgba, packed.drawAt(40).rgba);
}

TEST(SvgDrawing, ThreadsDrawingAtOnceGetWhatOneThreadGets) {
  // Drawings share the document's handles: two at once on one handle would mix them.
  const Art art = readSvgArt(bytesOf(kBadge), limits::Limits());
  // Drawings made one at a time on one thread are the reference for the concurrent ones.
  std::vector<RgbaImage> alone;
  for (int side : kWindowsSizes) alone.push_back(art.drawAt(side));
  // Several rounds give a mixed-up interleaving more chances to show.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::future<RgbaImage>> together;
    for (int side : kWindowsSizes) {
      // std::launch::async forces a real thread for each size rather than deferred calls. art is
      // captured by reference, which holds because every future is read before art goes out of
      // scope.
      together.push_back(std::async(std::launch::async, [&art, side] { return art.drawAt(side); }));
    }
    // Futures were pushed in kWindowsSizes order, so index i pairs each with the single-thread
    // drawing of the same size.
    for (std::size_t i = 0; i < together.size(); ++i)
      EXPECT_EQ(together[i].get().rgba, alone[i].rgba);
  }
}

TEST(SvgDrawing, ExactRasterTakesItsSizeAndTheDrawingTheRest) {
  // Hand-tuned 16 x 16 art of flat blue beside the drawing: 16 is the raster's, every
  // other size is drawn, none is resampled from the raster.
  RgbaImage tuned{16, 16, {}};
  // Each pixel appends the RGBA bytes of opaque blue, giving 256 pixels.
  for (int i = 0; i < 256; ++i) tuned.rgba.insert(tuned.rgba.end(), {0, 0, 255, 255});
  std::vector<Art> art;
  art.push_back(Art::fixed({tuned}));
  art.push_back(readSvgArt(bytesOf(kBadge), limits::Limits()));
  // The drawing is read a second time because art is moved into makeIcon.
  const Art reference = readSvgArt(bytesOf(kBadge), limits::Limits());
  IconMakeOptions options;
  options.sizes = {16, 32, 48};
  options.pngFrom = 0;
  const MadeIcon made = makeIcon(std::move(art), options);
  // Entries are told apart by their width, so the test does not depend on the order in which
  // makeIcon wrote them.
  for (std::size_t i = 0; i < 3; ++i) {
    const RgbaImage entry =
        decodeIconEntryRgba(made.bytes, readIconEntry(made.bytes, i), limits::Limits());
    if (entry.width == 16) {
      EXPECT_EQ(entry.rgba, tuned.rgba);
    } else {
      EXPECT_EQ(entry.rgba, reference.drawAt(entry.width).rgba) << entry.width;
    }
  }
}

TEST(SvgExternal, ReferencesAreNamedOnceAndNothingOutsideIsDrawn) {
  // A red picture beside the document, named by absolute path and by a path relative to
  // the document's folder: librsvg's converter, which knows the folder, draws it; the
  // source, read from its bytes alone, draws none of it.
  const test::TempDir dir;
  // 0xFFFF0000 is opaque red in Argb.
  dir.write("red.png", test::pngStream(8, 8, std::vector<Argb>(64, 0xFFFF0000)));
  const std::string absolute = dir.file("red.png");
  const std::string text =
      kHead +
      "width=\"48\" height=\"48\">"
      "<style>@import url(\"theme.css\");</style>"
      "<image href=\"" +
      absolute +
      "\" width=\"48\" height=\"24\"/>"
      "<image xlink:href=\"red.png\" y=\"24\" width=\"48\" height=\"24\"/>"
      "<image href=\"" +
      absolute +
      "\" width=\"4\" height=\"4\"/>"
      "<use href=\"other.svg#part\"/><rect fill=\"url(#none)\" width=\"1\" height=\"1\"/>"
      "<image href=\"data:,\" width=\"1\" height=\"1\"/></svg>";
  const std::string path = dir.write("outside.svg", bytesOf(text));
  // The point (24, 36) lies in the lower band, drawn from the relative reference, so the converter
  // really did find the file next to the document. The source's blank drawing is therefore not
  // down to an unreadable picture.
  EXPECT_EQ(pixelAt(librsvgDrawing(path, 48), 24, 36), (Pixel{255, 0, 0, 255}));

  const Art art = readSvgArt(bytesOf(text), limits::Limits());
  // Exactly one warning is expected, naming each distinct target once in document order. The
  // absolute path appears only once although two images use it. The fragment-only url(#none) and
  // the data: image are not named.
  ASSERT_EQ(art.warnings.size(), 1u);
  EXPECT_EQ(art.warnings[0], "external references are not followed: 'theme.css', '" + absolute +
                                 "', 'red.png', 'other.svg#part'");
  const RgbaImage drawn = art.drawAt(48);
  // Every byte is zero: nothing is drawn, not even the rectangle whose fill names a gradient that
  // does not exist.
  EXPECT_EQ(drawn.rgba, std::vector<std::uint8_t>(drawn.rgba.size(), 0));
}

// A hostile document and the refusal it gets, or "" for one that is drawn.
struct Hostile {
  const char* name;
  // A function rather than bytes, so large documents such as the 17 MiB one are built only when
  // their case runs.
  std::function<std::vector<std::uint8_t>()> file;
  // Compared with e.what() word for word, so a change of wording anywhere must change these
  // strings too.
  std::string refusal;
};
void PrintTo(const Hostile& c, std::ostream* out) { *out << c.name; }

std::string repeated(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// The prolog goes before the root, which is where a doctype must sit.
std::vector<std::uint8_t> square(const std::string& body, const std::string& prolog = "") {
  return bytesOf(prolog + kHead + "width=\"48\" height=\"48\">" + body + "</svg>");
}

// Each level repeats the one below ten times, so &a9; stands for 10^9 copies of "lol": about three
// billion characters from a few hundred bytes.
std::vector<std::uint8_t> laughs() {
  std::string entities = "<!DOCTYPE svg [<!ENTITY a0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    entities += "<!ENTITY a" + std::to_string(i) + " \"" +
                repeated("&a" + std::to_string(i - 1) + ";", 10) + "\">";
  }
  return square("<text y=\"20\">&a9;</text>", entities + "]>");
}

// Ten <use> of the level below at each of seven levels: ten million drawn paths.
std::vector<std::uint8_t> useBomb() {
  std::string defs = "<defs><path id=\"p0\" d=\"M0 0L48 48\" stroke=\"red\"/>";
  for (int i = 1; i < 8; ++i) {
    defs += "<g id=\"p" + std::to_string(i) + "\">" +
            repeated("<use xlink:href=\"#p" + std::to_string(i - 1) + "\"/>", 10) + "</g>";
  }
  return square(defs + "</defs><use xlink:href=\"#p7\"/>");
}

// The filter is applied to a rectangle covering the whole 48 x 48 drawing, so every primitive runs
// over all of it.
std::string filtered(const std::string& primitives) {
  return "<filter id=\"f\">" + primitives +
         "</filter><rect width=\"48\" height=\"48\" filter=\"url(#f)\"/>";
}

// A path whose segments all cross each other, so filling it costs their square.
std::vector<std::uint8_t> crossings(int segments) {
  // Each repeat adds two segments, so 120000 segments takes 60000 repeats.
  return square("<path d=\"M0 0" + repeated(" L48 48 L0 1", segments / 2) + "\"/>");
}

const Hostile kHostile[] = {
    {"EntityExpansion", laughs, kSvgNotValid},
    {"ExternalEntity",
     [] {
       // The entity names a file outside the document, and the whole document is refused, so that
       // file's text never reaches the drawing.
       return square("<text>&x;</text>", "<!DOCTYPE svg [<!ENTITY x SYSTEM \"/etc/hostname\">]>");
     },
     kSvgNotValid},
    {"DeepNesting", [] { return square(repeated("<g>", 300) + repeated("</g>", 300)); },
     "SVG drawing has more than 256 levels of nested elements"},
    {"NestingWithinLimit",
     [] {
       // 200 levels stay under the 256-level cap, so this document must draw.
       return square(repeated("<g>", 200) + "<rect width=\"9\" height=\"9\"/>" +
                     repeated("</g>", 200));
     },
     ""},
    {"ManyElements", [] { return square(repeated("<rect width=\"1\" height=\"1\"/>", 6001)); },
     "SVG drawing has more than 6000 elements to draw"},
    {"UseAmplification", useBomb, "SVG drawing has more than 6000 elements to draw"},
    {"UseCycle",
     [] { return square("<g id=\"a\"><use href=\"#b\"/></g><g id=\"b\"><use href=\"#a\"/></g>"); },
     "SVG drawing has more than 6000 elements to draw"},
    {"CrossingPath", [] { return crossings(120000); },
     "SVG drawing has more than 6000 elements to draw"},
    {"ManyBlurs",
     [] { return square(filtered(repeated("<feGaussianBlur stdDeviation=\"3\"/>", 61))); },
     "SVG drawing has more than 6000 elements to draw"},
    {"HugeMorphology", [] { return square(filtered("<feMorphology radius=\"100000\"/>")); },
     "SVG drawing has more than 6000 elements to draw"},
    // librsvg 2.54 ends the process on a kernel this large.
    {"HugeConvolution",
     [] {
       // Order 24 is 24 x 24 = 576 cells, past the 400-cell cap.
       return square(filtered("<feConvolveMatrix order=\"24\" kernelMatrix=\"" +
                              repeated("1 ", 576) + "\"/>"));
     },
     "SVG drawing has more than 400 cells in a convolution kernel"},
    // Each cell is a read per pixel at every size: past the budget well before the cap.
    {"LargeConvolution",
     [] {
       // 20 x 20 is exactly 400 cells, so the kernel cap is not crossed and the element budget
       // refuses it instead.
       return square(filtered("<feConvolveMatrix order=\"20\" kernelMatrix=\"" +
                              repeated("1 ", 400) + "\"/>"));
     },
     "SVG drawing has more than 6000 elements to draw"},
    {"ConvolutionWithinLimit",
     [] {
       // 5 x 5 = 25 cells, well inside both limits.
       return square(
           filtered("<feConvolveMatrix order=\"5\" kernelMatrix=\"" + repeated("1 ", 25) + "\"/>"));
     },
     ""},
    {"HugeTurbulence",
     [] {
       // 100000 octaves against a cap of 24.
       return square(filtered("<feTurbulence baseFrequency=\"0.05\" numOctaves=\"100000\"/>"));
     },
     "SVG drawing has more than 24 octaves in a turbulence"},
    {"HugeBlurRegion",
     [] {
       // A region and deviation in the millions must still be drawn, not refused.
       return square(
           "<filter id=\"f\" x=\"-1e6\" y=\"-1e6\" width=\"2e6\" height=\"2e6\" "
           "filterUnits=\"userSpaceOnUse\"><feGaussianBlur stdDeviation=\"1e6\"/></filter><rect "
           "width=\"48\" height=\"48\" filter=\"url(#f)\"/>");
     },
     ""},
    {"ZeroViewBox",
     [] { return bytesOf(kHead + "viewBox=\"0 0 0 0\"><rect width=\"1\" height=\"1\"/></svg>"); },
     kSvgEmpty},
    {"NoSize", [] { return bytesOf(kHead + "><rect width=\"1\" height=\"1\"/></svg>"); },
     kSvgHasNoSize},
    {"HugeViewBox",
     [] {
       // Coordinates near float's range must still give a drawing of the asked size.
       return bytesOf(kHead +
                      "viewBox=\"0 0 1e38 1e38\"><rect width=\"1e30\" height=\"1e30\"/></svg>");
     },
     ""},
    {"WidthOf1e9",
     [] {
       return bytesOf(kHead +
                      "width=\"1e9\" height=\"1e9\"><rect width=\"1e9\" height=\"10\"/></svg>");
     },
     ""},
    {"GzipBomb",
     [] {
       // 17 << 20 is 17825792 spaces: tiny once compressed, but past 16 MiB (16777216 bytes) once
       // inflated.
       return gzipped(bytesOf("<svg xmlns=\"http://www.w3.org/2000/svg\"><!--" +
                              std::string(17 << 20, ' ') + "--></svg>"));
     },
     "SVG drawing is larger than 16 MiB"},
    {"GzipCutShort",
     [] {
       std::vector<std::uint8_t> z = gzipped(bytesOf(kBadge));
       // Halving the stream loses its end, including the gzip trailer.
       z.resize(z.size() / 2);
       return z;
     },
     kSvgNotValid},
    {"NotWellFormed", [] { return bytesOf(kHead + "width=\"4\" height=\"4\"><rect></svg>"); },
     kSvgNotValid},
};

class SvgHostile : public testing::TestWithParam<Hostile> {};

TEST_P(SvgHostile, NamedOutcome) {
  try {
    const Art art = readSvgArt(GetParam().file(), limits::Limits());
    // An accepted document must draw at both a small and a large size.
    for (int side : {16, 256}) EXPECT_EQ(art.drawAt(side).width, side);
    // A document that should have been refused but drew fails here with "drawn".
    EXPECT_EQ(GetParam().refusal, "") << "drawn";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.what(), GetParam().refusal);
  }
}
INSTANTIATE_TEST_SUITE_P(Sources, SvgHostile, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& c) { return c.param.name; });

}  // namespace
}  // namespace tarvello
