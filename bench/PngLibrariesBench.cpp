// Other PNG libraries beside the ones the program uses, on the pictures given on the
// command line (bench/png-libraries makes the ones of bench/run):
// - reading a PNG source into RGBA: our decodePng (libpng) beside libspng;
// - compressing the filtered rows of a 256 x 256 icon image: zlib at level 6 in pieces on
//   every core with the 32 KiB before each as dictionary (what the writer does for icons;
//   for macOS icons it takes libdeflate whole, timed with the filters too), beside
//   libdeflate at level 6 over the whole at once and in the same pieces without a
//   dictionary (libdeflate has none), each with the bytes it writes as a counter; their CPU
//   time is the whole process's, every thread's.
// Pixels read by both libraries are compared before any timing, and the run stops if they
// differ.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "base/Parallel.h"
#include "codecs/png/Png.h"
#include "codecs/png/PngWrite.h"

namespace {

using namespace tarvello;

// Both piece functions cut the rows into data.size() / 64 KiB pieces, at least one. For example,
// the icon's 262400 bytes of rows make 4 pieces of 65600 bytes.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;
// 32 KiB is the farthest a deflate match can reach back, so a longer dictionary would add nothing.
constexpr std::size_t kWindowBytes = std::size_t{32} << 10;
constexpr int kLevel = 6;

// A file that cannot be opened ends the program with status 2 before any benchmark is registered.
std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes with libspng to 8-bit RGBA, with the tRNS chunk applied as alpha. Any failure, at sizing
// or at decoding, comes back as an empty vector rather than an error. The context is freed on
// every path.
std::vector<std::uint8_t> spngDecode(const std::vector<std::uint8_t>& png) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  std::size_t size = 0;
  std::vector<std::uint8_t> out;
  if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    out.resize(size);
    if (spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
      out.clear();
    }
  }
  spng_ctx_free(ctx);
  return out;
}

RgbaImage ourDecode(const std::vector<std::uint8_t>& png) {
  return decodePng(png, png.size(), limits::Limits{});
}

// The picture brought down to 256 x 256 by averaging, as the icon's largest image is.
RgbaImage iconSized(const RgbaImage& source) {
  RgbaImage out{256, 256, std::vector<std::uint8_t>(256 * 256 * 4)};
  // Integer step: each output pixel is the average of a step x step block at the source's top
  // left. For example, a 1024-wide source gives step 4, so 16 values are summed and divided by 16.
  const int step = source.width / 256;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      for (int c = 0; c < 4; ++c) {
        unsigned sum = 0;
        for (int dy = 0; dy < step; ++dy) {
          for (int dx = 0; dx < step; ++dx) {
            // At most step * step * 255, held in an unsigned sum.
            sum +=
                source
                    .rgba[(static_cast<std::size_t>(y * step + dy) * source.width + x * step + dx) *
                              4 +
                          c];
          }
        }
        // The division truncates: 16 values summing to 2039 give 127.
        out.rgba[(static_cast<std::size_t>(y) * 256 + x) * 4 + c] =
            static_cast<std::uint8_t>(sum / static_cast<unsigned>(step * step));
      }
    }
  }
  return out;
}

// The filtered rows our writer compresses, read back out of its own stream.
std::vector<std::uint8_t> filteredRows(const std::vector<std::uint8_t>& png, std::size_t rawSize) {
  // The IDAT data of every IDAT chunk is joined, since the writer may split its stream over
  // several, and is then inflated back to the rows as filtered.
  std::vector<std::uint8_t> idat;
  // Walks the chunks after the 8-byte signature. Each chunk holds a 4-byte length, a 4-byte type,
  // its data and a 4-byte CRC, so the next chunk is 12 + length further on. A tail shorter than 12
  // bytes ends the walk.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = pngNumber(png.data() + at);
    if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT") {
      idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    }
    at += 12 + length;
  }
  // rawSize is height * (width * 4 + 1), one filter byte before each row. The inflated stream must
  // give exactly that many bytes, or the program exits with status 2.
  std::vector<std::uint8_t> raw(rawSize);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, idat.data(), idat.size()) != Z_OK || size != rawSize) {
    std::fprintf(stderr, "the writer's stream does not inflate\n");
    std::exit(2);
  }
  return raw;
}

// Compresses each piece on its own core as raw deflate (windowBits -15, no zlib header), primed
// with up to 32 KiB of the bytes before it so that matches reach across the cut. Every piece but
// the last ends with a sync flush, which byte-aligns it and leaves it unfinished. Only the last
// piece finishes the stream. Returns the total bytes written.
std::size_t zlibPieces(const std::vector<std::uint8_t>& data) {
  const std::size_t pieces = std::max<std::size_t>(1, data.size() / kPieceBytes);
  std::vector<std::size_t> sizes(pieces);
  forEachOnCores(pieces, [&](std::size_t i) {
    // Cut points at size * i / pieces spread the remainder. For example, 262400 bytes in 4 pieces
    // cut at 0, 65600, 131200, 196800 and 262400.
    const std::size_t from = data.size() * i / pieces;
    const std::size_t to = data.size() * (i + 1) / pieces;
    // The first piece has nothing before it, so its window is 0 and it gets no dictionary.
    const std::size_t window = std::min(from, kWindowBytes);
    z_stream stream{};
    deflateInit2(&stream, kLevel, Z_DEFLATED, -15, 8, Z_FILTERED);
    if (window)
      deflateSetDictionary(&stream, data.data() + from - window, static_cast<uInt>(window));
    // deflateBound plus a margin, so that one deflate call takes the whole piece. The bytes
    // written are the room avail_out lost.
    std::vector<std::uint8_t> out(deflateBound(&stream, to - from) + 16);
    stream.next_in = const_cast<Bytef*>(data.data() + from);
    stream.avail_in = static_cast<uInt>(to - from);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, i + 1 == pieces ? Z_FINISH : Z_SYNC_FLUSH);
    sizes[i] = out.size() - stream.avail_out;
    deflateEnd(&stream);
  });
  std::size_t total = 0;
  for (std::size_t s : sizes) total += s;
  return total;
}

// Compresses the span in one call into `out`, which is resized to libdeflate's bound for that
// size. Returns the bytes written, 0 if they did not fit. Reusing `out` across calls keeps
// allocation out of the timed loop after the first resize.
std::size_t deflateWhole(libdeflate_compressor* compressor, std::span<const std::uint8_t> data,
                         std::vector<std::uint8_t>& out) {
  out.resize(libdeflate_deflate_compress_bound(compressor, data.size()));
  return libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size());
}

// Uses the same cuts as zlibPieces, but each piece has its own compressor and is a complete stream
// of its own with no dictionary. Matches therefore never reach across a cut.
std::size_t libdeflatePieces(const std::vector<std::uint8_t>& data) {
  const std::size_t pieces = std::max<std::size_t>(1, data.size() / kPieceBytes);
  std::vector<std::size_t> sizes(pieces);
  forEachOnCores(pieces, [&](std::size_t i) {
    const std::size_t from = data.size() * i / pieces;
    const std::size_t to = data.size() * (i + 1) / pieces;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLevel);
    std::vector<std::uint8_t> out;
    sizes[i] = deflateWhole(compressor, std::span(data).subspan(from, to - from), out);
    libdeflate_free_compressor(compressor);
  });
  std::size_t total = 0;
  for (std::size_t s : sizes) total += s;
  return total;
}

// The name is the path after its last '/', or the whole path when it has none (npos + 1 wraps to
// 0). Both decoders must agree on the pixels before anything is registered; a difference exits
// with status 1. The lambdas hold the shared_ptr, so the data lives as long as the benchmarks.
void registerPicture(const std::string& path) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const auto png = std::make_shared<std::vector<std::uint8_t>>(readFile(path));
  const RgbaImage ours = ourDecode(*png);
  if (spngDecode(*png) != ours.rgba) {
    std::fprintf(stderr, "%s: libspng and libpng read different pixels\n", path.c_str());
    std::exit(1);
  }
  benchmark::RegisterBenchmark(("read/libpng (decodePng)/" + name).c_str(),
                               [png](benchmark::State& state) {
                                 for (auto _ : state) benchmark::DoNotOptimize(ourDecode(*png));
                               })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("read/libspng/" + name).c_str(), [png](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(spngDecode(*png));
  })->Unit(benchmark::kMillisecond);

  // The icon and its filtered rows are made once here, outside any timing. The rows come from the
  // writer's own stream, so the compressors get exactly the bytes encodePng compresses.
  const auto icon = std::make_shared<RgbaImage>(iconSized(ours));
  const auto rows = std::make_shared<std::vector<std::uint8_t>>(
      filteredRows(encodePng(*icon), static_cast<std::size_t>(256) * (256 * 4 + 1)));
  benchmark::RegisterBenchmark(("256 png/encodePng (filters + zlib pieces)/" + name).c_str(),
                               [icon](benchmark::State& state) {
                                 std::size_t bytes = 0;
                                 // Only the size from the last iteration is kept; it is reported
                                 // as the "bytes" counter.
                                 for (auto _ : state) bytes = encodePng(*icon).size();
                                 state.counters["bytes"] = static_cast<double>(bytes);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // What a macOS icon's PNG elements take: the same filters, then libdeflate whole.
  benchmark::RegisterBenchmark(("256 png/encodePng (filters + libdeflate)/" + name).c_str(),
                               [icon](benchmark::State& state) {
                                 std::size_t bytes = 0;
                                 for (auto _ : state) {
                                   bytes = encodePng(*icon, PngDeflater::Libdeflate).size();
                                 }
                                 state.counters["bytes"] = static_cast<double>(bytes);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("256 png/zlib 6, pieces with dictionary/" + name).c_str(),
                               [rows](benchmark::State& state) {
                                 std::size_t bytes = 0;
                                 for (auto _ : state) bytes = zlibPieces(*rows);
                                 state.counters["bytes"] = static_cast<double>(bytes);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("256 png/libdeflate 6, whole/" + name).c_str(),
                               [rows](benchmark::State& state) {
                                 // One compressor is allocated outside the loop, so only
                                 // compression is timed.
                                 libdeflate_compressor* compressor =
                                     libdeflate_alloc_compressor(kLevel);
                                 std::vector<std::uint8_t> out;
                                 std::size_t bytes = 0;
                                 for (auto _ : state) bytes = deflateWhole(compressor, *rows, out);
                                 libdeflate_free_compressor(compressor);
                                 state.counters["bytes"] = static_cast<double>(bytes);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("256 png/libdeflate 6, pieces/" + name).c_str(),
                               [rows](benchmark::State& state) {
                                 std::size_t bytes = 0;
                                 // Allocating and freeing each piece's compressor happens inside
                                 // the timed loop here, unlike the whole-stream case above.
                                 for (auto _ : state) bytes = libdeflatePieces(*rows);
                                 state.counters["bytes"] = static_cast<double>(bytes);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: PngLibrariesBench [benchmark flags] PNG...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) registerPicture(argv[i]);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
