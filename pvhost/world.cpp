#include "world.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "thread_pool.h"

namespace pvh {

int pixelBytes(PF_PixelFormat format) {
  switch (format) {
    case PF_PixelFormat_ARGB32: return 4;
    case PF_PixelFormat_ARGB64: return 8;
    case PF_PixelFormat_ARGB128: return 16;
    default: return 0;
  }
}

bool knownFormat(PF_PixelFormat format) { return pixelBytes(format) != 0; }

namespace {

// Recently freed blocks of frame size, kept for the next world of the same size: a fresh
// block costs a page fault per page (and giving a large one back to the system stops every
// thread of the process to flush its address cache), a reused one only its clearing. Up to
// three worlds of a 3840x2160 float frame, the host worlds of one render: a block is either
// in use or kept, so a render's peak memory stays within the worlds it has at once.
constexpr size_t kCacheBytes = 400u << 20;
constexpr size_t kCachedBlockMin = 1u << 20, kCachedBlockMax = 160u << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReuseBlocks = false;  // let the sanitizer see every use after free
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kReuseBlocks = false;
#else
constexpr bool kReuseBlocks = true;
#endif
#else
constexpr bool kReuseBlocks = true;
#endif

struct BlockCache {
  std::mutex mutex;
  std::vector<std::pair<size_t, void*>> blocks;
  std::map<const void*, size_t> sizes;  // every live world block, by address
  size_t bytes = 0;

  void remember(const void* p, size_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    sizes[p] = size;
  }

  void* take(size_t size) {
    if (!kReuseBlocks) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = blocks.begin(); it != blocks.end(); ++it)
      if (it->first == size) {
        void* p = it->second;
        bytes -= size;
        blocks.erase(it);
        return p;
      }
    return nullptr;
  }
  // Takes back a block freed by its world; false when the caller must free it itself.
  bool keep(void* p) {
    std::lock_guard<std::mutex> lock(mutex);
    auto known = sizes.find(p);
    if (known == sizes.end()) return false;
    const size_t size = known->second;
    sizes.erase(known);
    if (!kReuseBlocks || size < kCachedBlockMin || size > kCachedBlockMax) return false;
    while (!blocks.empty() && bytes + size > kCacheBytes) {
      std::free(blocks.front().second);
      bytes -= blocks.front().first;
      blocks.erase(blocks.begin());
    }
    blocks.emplace_back(size, p);
    bytes += size;
    return true;
  }
  ~BlockCache() {
    for (auto& b : blocks) std::free(b.second);
  }
};

BlockCache& cache() {
  static BlockCache c;
  return c;
}

// Zeroes a reused block, spread over the pool for large blocks.
void clearBlock(void* p, size_t size) {
  constexpr size_t kPiece = 1u << 20;
  const long pieces = static_cast<long>((size + kPiece - 1) / kPiece);
  ThreadPool::shared().run(pieces, [&](int, long i) {
    const size_t at = static_cast<size_t>(i) * kPiece;
    std::memset(static_cast<unsigned char*>(p) + at, 0, std::min(kPiece, size - at));
  });
}

}  // namespace

PF_EffectWorld allocateWorld(int width, int height, PF_PixelFormat format, bool /*clear*/) {
  PF_EffectWorld w{};
  const int bytes = pixelBytes(format);
  if (width <= 0 || height <= 0 || bytes == 0) return w;
  // Rows start 16-byte aligned and run past the pixels, so a stride of width x size shows.
  const long rowbytes = (static_cast<long>(width) * bytes + 15) / 16 * 16 + kRowPaddingBytes;
  if (rowbytes > 0x7fffffffL) return w;
  // Always zeroed: the padding must never carry stale bytes, and fresh pages come cleared anyway.
  const size_t size = static_cast<size_t>(rowbytes) * static_cast<size_t>(height);
  void* data = cache().take(size);
  if (data) {
    clearBlock(data, size);
  } else {
    data = std::calloc(static_cast<size_t>(rowbytes), static_cast<size_t>(height));
  }
  if (!data) return w;
  cache().remember(data, size);
  w.data = data;
  w.rowbytes = static_cast<A_long>(rowbytes);
  w.width = width;
  w.height = height;
  w.extent_hint = {0, 0, width, height};
  w.pix_aspect_ratio = {1, 1};
  w.reserved1 = format;
  return w;
}

void freeWorld(PF_EffectWorld& world) {
  if (world.data && !cache().keep(world.data)) std::free(world.data);
  world = PF_EffectWorld{};
}

PF_PixelFormat worldFormat(const PF_EffectWorld& world) {
  return knownFormat(world.reserved1) ? world.reserved1 : PF_PixelFormat_INVALID;
}

namespace {
double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
}  // namespace

Rgba readPixel(const PF_EffectWorld& world, int x, int y) {
  switch (worldFormat(world)) {
    case PF_PixelFormat_ARGB32: {
      const PF_Pixel8& p = *pixelAt<PF_Pixel8>(world, x, y);
      return {p.red / 255.0, p.green / 255.0, p.blue / 255.0, p.alpha / 255.0};
    }
    case PF_PixelFormat_ARGB64: {
      const PF_Pixel16& p = *pixelAt<PF_Pixel16>(world, x, y);
      return {p.red / 32768.0, p.green / 32768.0, p.blue / 32768.0, p.alpha / 32768.0};
    }
    case PF_PixelFormat_ARGB128: {
      const PF_PixelFloat& p = *pixelAt<PF_PixelFloat>(world, x, y);
      return {p.red, p.green, p.blue, p.alpha};
    }
    default: return {0, 0, 0, 0};
  }
}

void writePixel(PF_EffectWorld& world, int x, int y, const Rgba& c) {
  auto to8 = [](double v) { return static_cast<A_u_char>(std::lround(clamp01(v) * 255.0)); };
  auto to16 = [](double v) { return static_cast<A_u_short>(std::lround(clamp01(v) * 32768.0)); };
  switch (worldFormat(world)) {
    case PF_PixelFormat_ARGB32: *pixelAt<PF_Pixel8>(world, x, y) = {to8(c.a), to8(c.r), to8(c.g), to8(c.b)}; break;
    case PF_PixelFormat_ARGB64: *pixelAt<PF_Pixel16>(world, x, y) = {to16(c.a), to16(c.r), to16(c.g), to16(c.b)}; break;
    case PF_PixelFormat_ARGB128:
      *pixelAt<PF_PixelFloat>(world, x, y) = {static_cast<float>(c.a), static_cast<float>(c.r),
                                               static_cast<float>(c.g), static_cast<float>(c.b)};
      break;
    default: break;
  }
}

}  // namespace pvh
