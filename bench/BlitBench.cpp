// Copy speed of BitBlt into the 32-bit display layout, next to a plain memcpy of the same
// bytes: the floor that a copy with colour conversion is measured against.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/Display.h"
#include "graphics/Gdi.h"

namespace {

using namespace tarvello;

constexpr int kSide = 4096;

std::unique_ptr<Surface> picture(int bits) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = kSide;
  info.bmiHeader.biHeight = kSide;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits);
  auto surface = CreateDIBSection(info);
  // Touch every byte so that no run measures first-use page faults.
  for (std::size_t i = 0; i < surface->byteSize(); ++i) {
    surface->bits()[i] = static_cast<std::uint8_t>(i * 31);
  }
  return surface;
}

void copyInto32(benchmark::State& state, int sourceBits) {
  ScopedDisplay display(Display{});
  auto source = picture(sourceBits);
  auto target = picture(32);
  for (auto _ : state) {
    BitBlt(*target, 0, 0, kSide, kSide, *source, 0, 0, SRCCOPY);
    benchmark::DoNotOptimize(target->bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(target->byteSize()));
}

void BM_BitBlt32To32(benchmark::State& state) { copyInto32(state, 32); }
void BM_BitBlt24To32(benchmark::State& state) { copyInto32(state, 24); }

void BM_Memcpy32(benchmark::State& state) {
  std::vector<std::uint8_t> source(std::size_t{kSide} * kSide * 4, 7);
  std::vector<std::uint8_t> target(source.size(), 0);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(target.size()));
}

BENCHMARK(BM_Memcpy32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitBlt32To32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitBlt24To32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
