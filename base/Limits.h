// The one place that caps what a file may make the program allocate, with checked size helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvello::limits {

// A side longer than this is not a picture anyone can view; it also keeps every
// width x bits product far inside 64 bits.
inline constexpr std::int64_t kMaxDimension = 65535;

// Pixel storage for one picture. A gibibyte holds a 16384 x 16384 picture at 32 bits,
// far beyond any bitmap or icon a desktop shows, and keeps a hostile header from
// asking for more memory than the machine has.
inline constexpr std::int64_t kMaxStorageBytes = std::int64_t{1} << 30;

// PNG images inside icon files: the format allows 2^31 - 1 per side, icons use 256, and
// the largest icons any desktop draws are 1024. A PNG is decoded whole before it is
// brought to its entry's size, so this side keeps that cost to 64 MiB of pixels.
inline constexpr std::int64_t kMaxPngDimension = 4096;

// PNG files that icons are made from: art is often drawn far larger than any icon, and a
// side of 16384 reaches well past it. The pixel cap still bounds the area a source is
// decoded whole at.
inline constexpr std::int64_t kMaxPngSourceDimension = 16384;

// Pixels in one picture unless the user says otherwise: 128 mebipixels, as much as an
// 8192 x 16384 picture holds and about what ImageMagick's usual area policy allows. A
// header's width x height above it is refused before anything is made for it.
inline constexpr std::int64_t kDefaultMaxPixels = std::int64_t{1} << 27;

// Pictures decoded from compressed data (run-length bitmaps, PNG images in icons) can
// hold far more pixels than their bytes: rows alike are kept once, but a row that differs
// from the one above it needs storage of its own. The pixels in such rows may number up to
// kDistinctRowPixelsFloor (16 MiB at 32 bits, a 2048 x 2048 picture of rows that all
// differ, more than a 1920 x 1080 screenshot) or kDistinctRowPixelsPerByte for each byte
// of the data, whichever is larger. The two meet at a mebibyte of data, so a file under
// that size never makes the program hold more than the floor (each copy the conversion
// keeps costs it once), while real pictures, which pack a few pixels a byte at most
// unless their rows repeat, stay far inside it.
inline constexpr std::int64_t kDistinctRowPixelsFloor = std::int64_t{1} << 22;
inline constexpr std::int64_t kDistinctRowPixelsPerByte = 4;

// A source `make` reads from a compressed file (PNG, JPEG, WebP) costs what its picture
// holds, not what its file holds: zlib inflates a PNG of 10000 x 10000 from 400 KB in about
// a second. Its pixels may number up to kSourcePixelsFloor (a 4096 x 4096 picture, which a
// streamed PNG of rows that all differ makes in about 0.3 s) or kSourcePixelsPerByte for
// each byte of the file, whichever is larger; the two meet at a mebibyte, so no file under
// that size costs more than the floor, while a photograph packs a few pixels a byte and a
// camera's JPEG one or two. A pixel that costs more counts for more, as the readers weigh
// it: PNG rows of 16-bit samples inflate from twice the bytes, and JPEG and WebP pictures
// are held whole at 4 bytes a pixel rather than a row at a time.
inline constexpr std::int64_t kSourcePixelsFloor = std::int64_t{1} << 24;
inline constexpr std::int64_t kSourcePixelsPerByte = 16;

// An icon image's data is only ever read from the file that holds it, so no more than
// the file's own length is allocated for it, whatever its directory entry claims: a
// bitmap image is read only at the rows and columns its entry's size shows.

// a x b, or nothing when the product leaves the non-negative 64-bit range.
std::optional<std::int64_t> checkedMul(std::int64_t a, std::int64_t b);

// Bytes in a row of `width` pixels of `bitsPerPixel` bits, padded to whole 32-bit words.
std::int64_t rowStride(std::int64_t width, std::int64_t bitsPerPixel);

// The storage cap in force: kMaxStorageBytes, unless a fuzzing run has lowered it to keep
// each input within its memory and time budget.
std::int64_t maxStorageBytes();
void setMaxStorageBytes(std::int64_t bytes);

// The pixel cap in force: kDefaultMaxPixels unless the user has set another.
std::int64_t maxPixels();
void setMaxPixels(std::int64_t pixels);

// Sets the pixel cap for as long as it lives, then puts the previous one back.
class ScopedMaxPixels {
 public:
  explicit ScopedMaxPixels(std::int64_t pixels) : previous_(maxPixels()) { setMaxPixels(pixels); }
  ~ScopedMaxPixels() { setMaxPixels(previous_); }
  ScopedMaxPixels(const ScopedMaxPixels&) = delete;
  ScopedMaxPixels& operator=(const ScopedMaxPixels&) = delete;

 private:
  std::int64_t previous_;
};

// The text of a refusal for a picture over a limit of ours, kept apart from "not valid",
// which says the file breaks its format: "Image of 16384 x 16384 pixels is over the limit
// of 134217728 pixels" (or "of 4096 pixels a side").
std::string overPixelLimitText(std::int64_t width, std::int64_t height);
std::string overSideLimitText(std::int64_t width, std::int64_t height, std::int64_t side);

// The pixels a picture decoded from `dataBytes` of compressed data may keep in rows that
// differ: the larger of kDistinctRowPixelsFloor and kDistinctRowPixelsPerByte a byte.
std::int64_t distinctRowPixelsAllowed(std::uint64_t dataBytes);

// The text of a refusal for a picture whose rows that differ hold more pixels than its data
// allows: "Image of 2040 x 55000 pixels in 990002 bytes is over the limit of 4194304 pixels
// in rows that differ".
std::string overDistinctRowsText(std::int64_t width, std::int64_t height, std::uint64_t dataBytes);

// The pixels a source read from a file of `fileBytes` may hold, each counting `weight`
// times: the larger of kSourcePixelsFloor and kSourcePixelsPerByte a byte, over `weight`.
std::int64_t sourcePixelsAllowed(std::uint64_t fileBytes, int weight = 1);

// The text of a refusal for a source with more pixels than its file allows: "Image of
// 10000 x 10000 pixels in 388862 bytes is over the limit of 16777216 pixels for a
// compressed source of its size".
std::string overSourcePixelsText(std::int64_t width, std::int64_t height,
                                 std::uint64_t fileBytes, int weight = 1);

// A count of bytes in the largest unit that says it exactly ("1024 MiB", "64 KiB",
// "100 bytes"), as messages that name a cap on bytes give it.
std::string byteCountText(std::uint64_t bytes);

// The text of a refusal for bytes over a cap of ours, `what` saying what they are: "Data of
// 2147483647 bytes is over the limit of 1024 MiB".
std::string overByteLimitText(const std::string& what, std::uint64_t bytes, std::uint64_t cap);

// The caps one call of a reader works under, handed to it by whoever calls it, so two
// calls in one process may read under different caps. Made as it is, it holds the
// program's defaults; inForce() takes the process-wide caps, which only the edges of the
// programs (a command line, the window's program) read.
struct Limits {
  std::int64_t maxPixels = kDefaultMaxPixels;
  std::int64_t maxStorageBytes = kMaxStorageBytes;
  // Longest side of a PNG image inside an icon file.
  std::int64_t maxPngSide = kMaxPngDimension;
  // Longest side of a PNG file that icons are made from.
  std::int64_t maxPngSourceSide = kMaxPngSourceDimension;

  // The caps the process-wide settings put in force.
  static Limits inForce();

  // Whether width x height stays within maxPixels.
  bool pixelsAllowed(std::int64_t width, std::int64_t height) const;
  // Whether storage of width x height at the given depth may be made: both sides within
  // kMaxDimension (and positive), the bytes within maxStorageBytes.
  bool storageAllowed(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel) const;
  // overPixelLimitText against maxPixels.
  std::string overPixelLimitText(std::int64_t width, std::int64_t height) const;
};

// Whether width x height stays within the pixel cap in force.
bool pixelsAllowed(std::int64_t width, std::int64_t height);

// Whether storage of width x height at the given depth may be made: both sides within
// kMaxDimension (and positive), the bytes within the storage cap in force.
bool storageAllowed(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel);

}  // namespace tarvello::limits
