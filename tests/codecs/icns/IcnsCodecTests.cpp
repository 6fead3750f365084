// The macOS icon codec: runs packed and unpacked, element lengths walked without trust,
// classic, ARGB and PNG images decoded, and files written then read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "codecs/icns/Icns.h"
#include "codecs/icns/IcnsRead.h"
#include "codecs/icns/IcnsRuns.h"
#include "codecs/icns/IcnsWrite.h"
#include "codecs/png/PngWrite.h"

namespace tarvello {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends a big-endian number, as every length and code in the format is stored.
void put(Bytes& out, std::uint32_t value) {
  // Shifts of 24, 16, 8 and 0 put the most significant byte first, so 0x01020304 is appended as 01
  // 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A file of these elements, its header's length the true one unless given.
Bytes icnsFile(const std::vector<IcnsChunk>& chunks, std::optional<std::uint32_t> declared = {}) {
  // Each element is its code, then a length that counts its own 8-byte head, then its data: three
  // data bytes are stored with a length of 11.
  Bytes body;
  for (const IcnsChunk& chunk : chunks) {
    put(body, chunk.code);
    put(body, static_cast<std::uint32_t>(chunk.data.size() + 8));
    body.insert(body.end(), chunk.data.begin(), chunk.data.end());
  }
  Bytes file;
  put(file, kIcnsMagic);
  // The true length is the whole file: the 8-byte header plus the body. An empty family is
  // therefore 8 bytes. A given value replaces it, so tests can write headers that do not add up.
  put(file, declared.value_or(static_cast<std::uint32_t>(body.size() + 8)));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Rows alternate in bands of four. Rows 0 to 3 are flat with alpha 255, rows 4 to 7 are noise with
// alpha (x * 16 + y) & 0xFF, and so on. Blue is always x, and only the noisy bands depend on seed.
// The same side and seed always give the same picture, so a decoded image can be compared against
// a fresh call.
RgbaImage picture(int side, std::uint32_t seed) {
  RgbaImage image{side, side, {}};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Flat bands and noise, so both repeats and copies are written.
      const bool flat = (y / 4) % 2 == 0;
      const std::uint32_t noise = (static_cast<std::uint32_t>(x * 131 + y * 977) ^ seed) * 2654435761u;
      image.rgba.push_back(flat ? 200 : static_cast<std::uint8_t>(noise >> 24));
      image.rgba.push_back(flat ? 30 : static_cast<std::uint8_t>(noise >> 16));
      image.rgba.push_back(static_cast<std::uint8_t>(x));
      image.rgba.push_back(static_cast<std::uint8_t>(flat ? 255 : (x * 16 + y) & 0xFF));
    }
  }
  return image;
}

// Yields the message of a thrown Exception, or an empty string when nothing throws, so comparing
// with an expected message also fails when no failure happened.
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& failure) {
    return failure.message();
  }
  return "";
}

// ---- runs ----

struct RunCase {
  const char* name;
  Bytes values;
};

class IcnsRunsRoundTrip : public testing::TestWithParam<RunCase> {};

TEST_P(IcnsRunsRoundTrip, UnpacksToWhatWasPacked) {
  // Every case packs with a stride of 1 and must unpack to the same values, both in the plain form
  // and in the form the last argument asks for.
  const Bytes& values = GetParam().values;
  Bytes packed;
  packIcnsChannel(values.data(), values.size(), 1, packed);
  // The 0xEE fill shows any value the unpacker failed to write.
  Bytes back(values.size(), 0xEE);
  // Unpacking from offset 0 must end exactly at the end of the packed runs, with no bytes left
  // over and none read past them.
  EXPECT_EQ(unpackIcnsChannel(packed, 0, values.size(), back.data(), 1), packed.size());
  EXPECT_EQ(back, values);
  Bytes lengthened;
  packIcnsChannel(values.data(), values.size(), 1, lengthened, true);
  // Only runs holding a repeat differ between the two forms, and then by exactly two bytes.
  const bool hasRepeat = packed.size() != lengthened.size();
  if (hasRepeat) {
    EXPECT_EQ(lengthened.size(), packed.size() + 2);
  }
  // The fill is renewed so the second unpack cannot pass on values left by the first.
  std::fill(back.begin(), back.end(), 0xEE);
  unpackIcnsChannel(lengthened, 0, values.size(), back.data(), 1);
  EXPECT_EQ(back, values);
}

Bytes repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }
Bytes counting(std::size_t count) {
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  return out;
}
Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The heads decode as 0x80 + n − 3 for a repeat of n and n − 1 for a copy of n. A repeat therefore
// holds 3 to 130 values and a copy 1 to 128. The cases sit on each edge: 130 against 131 repeats,
// 128 against 129 copies. Pairs, being shorter than the shortest repeat of three, must go into
// copies.
const RunCase kRunCases[] = {
    {"OneValue", {9}},
    {"TwoEqual", {4, 4}},
    {"RepeatOfThree", repeated(3, 1)},
    {"RepeatOfFour", repeated(4, 1)},
    {"LongestRepeat", repeated(130, 5)},
    {"RepeatPastTheLongest", repeated(131, 5)},
    {"ManyRepeats", repeated(1000, 0)},
    {"LongestCopy", counting(128)},
    {"CopyPastTheLongest", counting(129)},
    {"CopyRepeatCopy", joined({counting(5), repeated(10, 3), counting(200)})},
    {"PairsDoNotRepeat", joined({{1, 1, 2, 2, 3, 3}, repeated(3, 7)})},
};

INSTANTIATE_TEST_SUITE_P(Values, IcnsRunsRoundTrip, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& c) { return std::string(c.param.name); });

TEST(IcnsRuns, RepeatsAndCopiesAreWrittenAsTheFormatCodesThem) {
  // Five nines make 0x80 + 5 − 3 = 0x82, and the two values left make a copy head of 2 − 1 = 0x01.
  Bytes packed;
  const Bytes values = joined({repeated(5, 9), {1, 2}});
  packIcnsChannel(values.data(), values.size(), 1, packed);
  // 0x82: five repeats of 9; 0x01: a copy of two.
  EXPECT_EQ(packed, (Bytes{0x82, 9, 0x01, 1, 2}));
}

struct BadRuns {
  const char* name;
  Bytes runs;
  std::size_t count;
};

class IcnsRunsRefused : public testing::TestWithParam<BadRuns> {};

TEST_P(IcnsRunsRefused, NothingOutsideTheChannelIsWritten) {
  const BadRuns& c = GetParam();
  // Eight extra 0xEE bytes past the channel catch any write beyond count, even when the runs claim
  // more values than the channel holds.
  Bytes out(c.count + 8, 0xEE);
  EXPECT_EQ(failureOf([&] { unpackIcnsChannel(c.runs, 0, c.count, out.data(), 1); }),
            kIcnsImageNotValid);
  for (std::size_t i = c.count; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << i;
}

// NoData has nothing for 4 values. In CopyPastTheData, 0x05 asks to copy 6 values with only 2
// present. RepeatWithoutItsValue has a head with no value byte. In RepeatPastTheChannel, 0xFF
// gives 130 values into 100. In CopyPastTheChannel, 0x03 copies 4 into 2. In StopsShort, 0x80
// gives only 3 of 4.
const BadRuns kBadRuns[] = {
    {"NoData", {}, 4},
    {"CopyPastTheData", {0x05, 1, 2}, 6},
    {"RepeatWithoutItsValue", {0x80}, 3},
    {"RepeatPastTheChannel", {0xFF, 7}, 100},
    {"CopyPastTheChannel", {0x03, 1, 2, 3, 4}, 2},
    {"StopsShort", {0x80, 7}, 4},
};

INSTANTIATE_TEST_SUITE_P(Runs, IcnsRunsRefused, testing::ValuesIn(kBadRuns),
                         [](const testing::TestParamInfo<BadRuns>& c) { return std::string(c.param.name); });

TEST(IcnsRuns, ClassicImageNeverComesToThePlainLength) {
  // Sixteen pixels a side holds 768 bytes plainly. This picture's runs come to exactly that:
  // one repeat of 255 values saves what the copies' heads cost, so the writer lengthens it.
  RgbaImage image{16, 16, Bytes(16 * 16 * 4, 0)};
  // Holds the seed plus one, so finding seed 0 still differs from finding nothing.
  std::size_t plainLengthFound = 0;
  for (std::uint32_t seed = 0; seed < 4000 && plainLengthFound == 0; ++seed) {
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t noise = (static_cast<std::uint32_t>(i) * 2246822519u ^ seed * 3266489917u);
      for (int c = 0; c < 3; ++c) {
        // About a third of the channel values become 0, which gives repeats among copies. The
        // search tries seeds until the three channels pack to exactly 768 bytes.
        image.rgba[4 * i + c] = (noise >> (8 * c)) % 3 == 0 ? 0 : static_cast<std::uint8_t>(noise >> (8 * c + 3));
      }
    }
    Bytes direct;
    // A stride of 4 packs the red, green and blue planes, 256 values each, out of the interleaved
    // RGBA pixels.
    for (int c = 0; c < 3; ++c) packIcnsChannel(image.rgba.data() + c, 256, 4, direct);
    if (direct.size() == 768) plainLengthFound = seed + 1;
  }
  ASSERT_NE(plainLengthFound, 0u) << "no picture whose runs come to the plain length";
  const Bytes written = packIcnsRgb(image, false);
  // An is32 of exactly 768 bytes is read as plain pixels, as the plain-data test below shows. The
  // writer must therefore give these runs their lengthened form of 770 bytes, and the image must
  // still decode to the same pixels, its zero alpha taken from the mask.
  EXPECT_EQ(written.size(), 770u);
  const Bytes file = icnsFile({{icnsCode("is32"), written}, {icnsCode("s8mk"), icnsMask(image)}});
  const IcnsLayout layout = requireIcnsLayout(file);
  const RgbaImage back = decodeIcnsImage(file, layout, 0, {});
  EXPECT_EQ(back.rgba, image.rgba);
}

// ---- layout ----

struct LayoutCase {
  const char* name;
  Bytes file;
  std::size_t elements;   // those walked
  const char* breakText;  // a part of the first break, or null for none
};

class IcnsLayoutWalk : public testing::TestWithParam<LayoutCase> {};

TEST_P(IcnsLayoutWalk, FindsTheElementsAndEachLengthThatDoesNotAddUp) {
  const LayoutCase& c = GetParam();
  // readIcnsLayout reports breaks without throwing. Elements counts only those walked before the
  // first break, and requireIcnsLayout then refuses any file with a break.
  const IcnsLayout layout = readIcnsLayout(c.file);
  EXPECT_TRUE(layout.isIcns);
  EXPECT_EQ(layout.elements.size(), c.elements);
  if (c.breakText) {
    ASSERT_FALSE(layout.breaks.empty());
    EXPECT_NE(layout.breaks.front().find(c.breakText), std::string::npos) << layout.breaks.front();
    EXPECT_EQ(failureOf([&] { requireIcnsLayout(c.file); }), kIcnsNotValid);
  } else {
    EXPECT_TRUE(layout.breaks.empty()) << layout.breaks.front();
  }
}

Bytes withTail(Bytes file, Bytes tail) {
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

const Bytes kTwoElements = icnsFile({{icnsCode("icnV"), {0, 0, 0, 1}}, {icnsCode("name"), {'a'}}});

// In DeclaredPastTheFile, 8 + 12 = 20 real bytes stand against a declared 100. In
// DeclaredBelowTheHeader, 4 is under the 8-byte header. In HeaderOfAnElementCut, two empty
// elements end at 24, but a declared 20 leaves only 4 bytes at offset 16 for the second head.
const LayoutCase kLayoutCases[] = {
    {"Sound", kTwoElements, 2, nullptr},
    {"EmptyFamily", icnsFile({}), 0, nullptr},
    {"DeclaredPastTheFile", icnsFile({{icnsCode("icnV"), {0, 0, 0, 1}}}, 100), 1,
     "the header says the file is 100 bytes, it has 20"},
    {"DeclaredBelowTheHeader", icnsFile({}, 4), 0, "less than the header itself"},
    {"ElementPastTheEnd",
     [] {
       Bytes f = icnsFile({{icnsCode("ic08"), {1, 2, 3}}});
       // Bytes 12 to 15 hold the element's length, so byte 15 is its low byte. The file is 8 + 8 +
       // 3 = 19 bytes.
       f[15] = 200;  // the element's length
       return f;
     }(),
     0, "element 'ic08' at offset 8 says it is 200 bytes, past the end of the file at 19"},
    {"ElementBelowItsHeader",
     [] {
       Bytes f = icnsFile({{icnsCode("ic08"), {1, 2, 3}}});
       f[15] = 3;
       return f;
     }(),
     0, "says it is 3 bytes, less than its header"},
    {"HeaderOfAnElementCut", icnsFile({{icnsCode("icnV"), {}}, {icnsCode("name"), {}}}, 20), 1,
     "4 bytes at offset 16 are too few"},
};

INSTANTIATE_TEST_SUITE_P(Files, IcnsLayoutWalk, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& c) { return std::string(c.param.name); });

TEST(IcnsLayout, BytesPastTheDeclaredLengthAreCountedNotWalked) {
  // Eight bytes after the declared end look like an element head. They must be counted as trailing
  // and neither walked nor reported as a break.
  const IcnsLayout layout = readIcnsLayout(withTail(kTwoElements, {'i', 'c', '0', '8', 0, 0, 0, 9}));
  EXPECT_TRUE(layout.breaks.empty());
  EXPECT_EQ(layout.elements.size(), 2u);
  EXPECT_EQ(layout.trailingBytes, 8u);
}

TEST(IcnsLayout, OtherFilesAreNotMacIcons) {
  // An empty file, the magic alone (too short for a header), and the magic in capitals are each
  // neither a family nor valid.
  for (const Bytes& file : {Bytes{}, Bytes{'i', 'c', 'n', 's'}, Bytes{'I', 'C', 'N', 'S', 0, 0, 0, 8}}) {
    EXPECT_FALSE(readIcnsLayout(file).isIcns);
    EXPECT_EQ(failureOf([&] { requireIcnsLayout(file); }), kIcnsNotValid);
  }
}

// ---- images ----

TEST(IcnsDecode, ClassicImageTakesItsAlphaFromItsMaskWhereverItIs) {
  const RgbaImage image = picture(32, 1);
  // The mask comes first: readers find it by its type, not its place.
  const Bytes file = icnsFile({{icnsCode("l8mk"), icnsMask(image)},
                               {icnsCode("il32"), packIcnsRgb(image, false)}});
  // Index 1 is the il32 element. Its alpha must come from the l8mk mask placed before it.
  const RgbaImage back = decodeIcnsImage(file, requireIcnsLayout(file), 1, {});
  EXPECT_EQ(back.width, 32);
  EXPECT_EQ(back.rgba, image.rgba);
}

TEST(IcnsDecode, ClassicImageWithoutItsMaskIsOpaque) {
  RgbaImage image = picture(16, 2);
  const Bytes file = icnsFile({{icnsCode("is32"), packIcnsRgb(image, false)}});
  const RgbaImage back = decodeIcnsImage(file, requireIcnsLayout(file), 0, {});
  // With no mask every pixel reads as opaque, so the expected alpha becomes 255 in each fourth
  // byte.
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  EXPECT_EQ(back.rgba, image.rgba);
}

TEST(IcnsDecode, PlainDataOfThreeBytesAPixelIsReadAsItIs) {
  Bytes plain;
  // 256 pixels at three bytes each make 768 bytes, taken as interleaved red, green and blue rather
  // than as runs. Pixel 200 therefore reads back as 200, 7, 9.
  for (int i = 0; i < 16 * 16; ++i) plain.insert(plain.end(), {std::uint8_t(i), 7, 9});
  const Bytes file = icnsFile({{icnsCode("is32"), plain}});
  const RgbaImage back = decodeIcnsImage(file, requireIcnsLayout(file), 0, {});
  EXPECT_EQ(back.rgba[4 * 200], 200);
  EXPECT_EQ(back.rgba[4 * 200 + 1], 7);
  EXPECT_EQ(back.rgba[4 * 200 + 2], 9);
}

TEST(IcnsDecode, It32RunsStartAfterFourZeroBytes) {
  const RgbaImage image = picture(128, 3);
  const Bytes runs = packIcnsRgb(image, true);
  // Each it32 image written begins with four zero bytes before its runs, and the reader must skip
  // them.
  ASSERT_EQ(Bytes(runs.begin(), runs.begin() + 4), Bytes(4, 0));
  const Bytes file = icnsFile({{icnsCode("it32"), runs}, {icnsCode("t8mk"), icnsMask(image)}});
  EXPECT_EQ(decodeIcnsImage(file, requireIcnsLayout(file), 0, {}).rgba, image.rgba);
}

TEST(IcnsDecode, ArgbRunsComeAlphaFirst) {
  // The tag is followed by four planes of 256 runs-packed values, in alpha, red, green, blue
  // order. The decoded pixel is ordered red, green, blue, alpha, hence 20, 30, 40, 10.
  Bytes data = {'A', 'R', 'G', 'B'};
  const std::uint8_t channels[4] = {10, 20, 30, 40};  // alpha, red, green, blue
  for (const std::uint8_t value : channels) {
    const Bytes plane(16 * 16, value);
    packIcnsChannel(plane.data(), plane.size(), 1, data);
  }
  const Bytes file = icnsFile({{icnsCode("ic04"), data}});
  const RgbaImage back = decodeIcnsImage(file, requireIcnsLayout(file), 0, {});
  ASSERT_EQ(back.width, 16);
  EXPECT_EQ(Bytes(back.rgba.begin(), back.rgba.begin() + 4), (Bytes{20, 30, 40, 10}));
}

struct BadImage {
  const char* name;
  std::uint32_t code;
  Bytes data;
  const char* message;
};

class IcnsImageRefused : public testing::TestWithParam<BadImage> {};

TEST_P(IcnsImageRefused, WithItsOwnMessage) {
  // Each bad element stands alone in a file, so it is element 0.
  const Bytes file = icnsFile({{GetParam().code, GetParam().data}});
  EXPECT_EQ(failureOf([&] { decodeIcnsImage(file, requireIcnsLayout(file), 0, {}); }),
            GetParam().message);
}

Bytes pngOf(int side) { return encodePng(picture(side, 4)); }

Bytes firstBytes(const Bytes& bytes, std::size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// JPEG 2000 data, both as a box and as a bare codestream, gets its own message rather than the
// damaged-image one. The short ARGB runs give 3 values where 256 are needed, il32's single 0xFF
// repeat gives 130 of the 1024 its channel needs, and a mask alone is not an image.
const BadImage kBadImages[] = {
    {"Jpeg2000Box", icnsCode("ic09"), {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10, 0}, kIcnsJpeg2000NotRead},
    {"Jpeg2000Codestream", icnsCode("ic08"), {0xFF, 0x4F, 0xFF, 0x51, 0}, kIcnsJpeg2000NotRead},
    {"NeitherPngNorArgb", icnsCode("ic07"), {1, 2, 3, 4, 5}, kIcnsImageNotValid},
    {"PngCutShort", icnsCode("ic07"), firstBytes(pngOf(128), 60), kIcnsImageNotValid},
    {"PngOverTheLargestSide", icnsCode("ic10"), pngOf(1025),
     "Image of 1025 x 1025 pixels is over the limit of 1024 pixels a side"},
    {"ArgbRunsShort", icnsCode("ic05"), {'A', 'R', 'G', 'B', 0x80, 1}, kIcnsImageNotValid},
    {"It32WithoutItsPrefix", icnsCode("it32"), {0, 0}, kIcnsImageNotValid},
    {"ClassicRunsShort", icnsCode("il32"), {0xFF, 0}, kIcnsImageNotValid},
    {"IndexedImage", icnsCode("ICN#"), Bytes(256, 0), kIcnsIndexedNotRead},
    {"MaskIsNoImage", icnsCode("s8mk"), Bytes(256, 0), kIcnsImageNotValid},
};

INSTANTIATE_TEST_SUITE_P(Elements, IcnsImageRefused, testing::ValuesIn(kBadImages),
                         [](const testing::TestParamInfo<BadImage>& c) { return std::string(c.param.name); });

TEST(IcnsDecode, MaskShorterThanItsImageIsRefused) {
  const RgbaImage image = picture(16, 5);
  // A 16-pixel side needs a 256-byte mask, so 255 bytes are refused rather than read short.
  const Bytes file = icnsFile({{icnsCode("is32"), packIcnsRgb(image, false)}, {icnsCode("s8mk"), Bytes(255, 0)}});
  EXPECT_EQ(failureOf([&] { decodeIcnsImage(file, requireIcnsLayout(file), 0, {}); }),
            kIcnsImageNotValid);
}

// ---- written files ----

TEST(IcnsWrite, EachSideIsStoredAsItsTypesAskBehindATableOfContents) {
  // Each side is made with its own number as the seed, so every decoded image can be checked
  // against picture(side, side).
  std::vector<IcnsChunk> chunks;
  for (const int side : icnsWritableSides()) {
    for (IcnsChunk& chunk : encodeIcnsElements(picture(side, side))) chunks.push_back(std::move(chunk));
  }
  const Bytes file = assembleIcns(chunks);
  const IcnsLayout layout = requireIcnsLayout(file);
  // The header's length must be the whole file, with nothing trailing.
  EXPECT_EQ(layout.declaredLength, file.size());
  std::string codes;
  for (const IcnsElement& element : layout.elements) codes += icnsCodeText(element.code) + " ";
  EXPECT_EQ(codes,
            "TOC  is32 s8mk il32 l8mk ic11 ih32 h8mk ic12 ic07 ic08 ic13 ic09 ic14 ic10 ");
  // The table lists every element after it, with its length.
  const std::span<const std::uint8_t> toc = layout.elements[0].data(file);
  // The table lists every element but itself, at 8 bytes each: a code followed by a length.
  ASSERT_EQ(toc.size(), 8 * (layout.elements.size() - 1));
  for (std::size_t i = 1; i < layout.elements.size(); ++i) {
    EXPECT_EQ(icnsNumber(toc.data() + 8 * (i - 1)), layout.elements[i].code);
    EXPECT_EQ(icnsNumber(toc.data() + 8 * (i - 1) + 4), layout.elements[i].length);
  }
  // Every image reads back as the picture it was made from.
  for (std::size_t i = 0; i < layout.elements.size(); ++i) {
    const std::optional<IcnsType> type = icnsType(layout.elements[i].code);
    // Only picture and 24-bit RGB elements are decoded. Masks, the table and codes with no type
    // are passed over.
    if (!type || (type->storage != IcnsStorage::Picture && type->storage != IcnsStorage::Rgb24)) continue;
    EXPECT_EQ(decodeIcnsImage(file, layout, i, {}).rgba, picture(type->side, type->side).rgba)
        << icnsCodeText(type->code);
  }
}

TEST(IcnsWrite, PicturesNoTypeHoldsAreRefused) {
  // A side no type holds, a side past the largest, and a picture that is not square each fail the
  // same way.
  for (const RgbaImage& image : {picture(24, 0), picture(2048, 0), RgbaImage{32, 16, Bytes(32 * 16 * 4)}}) {
    EXPECT_EQ(failureOf([&] { encodeIcnsElements(image); }), kBitmapImageNotValid) << image.width;
  }
}

TEST(IcnsRead, EachSideOnceFirstReadableFirstAndWhyNoneCouldBe) {
  const RgbaImage big = picture(256, 6);
  const Bytes jp2 = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
  // The first ic08 is JPEG 2000 and cannot be read, so ic13 gives the 256 side. The later 256-side
  // PNG is dropped because that side is already taken. Then is32 gives 16, and the order of the
  // file is kept.
  const Bytes file = icnsFile({{icnsCode("ic08"), jp2},
                               {icnsCode("ic13"), encodePng(big)},
                               {icnsCode("ic08"), encodePng(picture(256, 7))},
                               {icnsCode("is32"), packIcnsRgb(picture(16, 8), false)}});
  const std::vector<RgbaImage> pictures = decodeIcnsPictures(file, {});
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].rgba, big.rgba);
  EXPECT_EQ(pictures[1].width, 16);

  // When nothing decodes, the failure names why: JPEG 2000 only, indexed only, or no image element
  // at all.
  EXPECT_EQ(failureOf([&] { decodeIcnsPictures(icnsFile({{icnsCode("ic09"), jp2}}), {}); }),
            kIcnsJpeg2000NotRead);
  EXPECT_EQ(failureOf([&] { decodeIcnsPictures(icnsFile({{icnsCode("ICN#"), Bytes(256)}}), {}); }),
            kIcnsIndexedNotRead);
  EXPECT_EQ(failureOf([&] { decodeIcnsPictures(icnsFile({{icnsCode("icnV"), Bytes(4)}}), {}); }),
            kIcnsNoImage);
}

TEST(IcnsRead, CapsOfTheCallerHold) {
  const Bytes file = icnsFile({{icnsCode("ic08"), encodePng(picture(256, 9))}});
  limits::Limits caps;
  // 256 × 256 = 65536 pixels is over a cap of 1000. The default caps read the same file.
  caps.maxPixels = 1000;
  EXPECT_EQ(failureOf([&] { decodeIcnsPictures(file, caps); }),
            "Image of 256 x 256 pixels is over the limit of 1000 pixels");
  EXPECT_EQ(decodeIcnsPictures(file, {}).size(), 1u);
}

}  // namespace
}  // namespace tarvello
