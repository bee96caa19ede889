/*
 * Converts frames to RGBA PNG files and back through libpng. Writing fills a temporary file,
 * turning each alpha-first pixel into red, green, blue, alpha, and the target name is taken only
 * once the data is flushed and closed. Reading mirrors this for 8- or 16-bit RGBA. Libpng reports
 * failure by longjmp, so both directions are split: an outer function owns the libpng structs and
 * sets the jump target, an inner one does the row work.
 */
#include "png_writer.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace pvh {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

unsigned short to16(double v) {
  // Clamping first keeps the cast in range for values outside 0..1. Adding 0.5 rounds to nearest:
  // 0.5 gives 32767.5 + 0.5, stored as 32768.
  v = v < 0 ? 0 : (v > 1 ? 1 : v);
  return static_cast<unsigned short>(v * 65535.0 + 0.5);
}

// Kept out of line: locals of a function that calls setjmp may be clobbered.
__attribute__((noinline)) void writeRows(png_structp png, png_infop info, FILE* file, const Frame& frame) {
  const bool deep = frame.format != PF_PixelFormat_ARGB32;
  const int channelBytes = deep ? 2 : 1;
  std::vector<unsigned char> row(static_cast<size_t>(frame.width) * 4 * channelBytes);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height),
               deep ? 16 : 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      unsigned char* out = row.data() + static_cast<size_t>(x) * 4 * channelBytes;
      if (!deep) {
        const unsigned char* p = frame.pixels8.data() + (static_cast<size_t>(y) * frame.width + x) * 4;
        out[0] = p[1], out[1] = p[2], out[2] = p[3], out[3] = p[0];
      } else {
        const Rgba c = framePixel(frame, x, y);
        const unsigned short v[4] = {to16(c.r), to16(c.g), to16(c.b), to16(c.a)};
        // PNG stores 16-bit samples high byte first, whatever the machine's order: 32768 becomes
        // 128, 0.
        for (int i = 0; i < 4; ++i) out[2 * i] = static_cast<unsigned char>(v[i] >> 8), out[2 * i + 1] = v[i] & 255;
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
}

// Encodes the frame into an open file; false on a libpng error (which longjmps back here).
bool encode(FILE* file, const Frame& frame) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 at first and non-zero when libpng jumps back, so one branch cleans up after
  // both a failed allocation and an encoding error. The null test comes first, so no jump target
  // is set without an info struct.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  writeRows(png, info, file, frame);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Decodes 8- or 16-bit RGBA; false on anything else or a libpng error.
__attribute__((noinline)) bool decodeRows(png_structp png, png_infop info, FILE* file, Frame& frame) {
  png_init_io(png, file);
  png_read_info(png, info);
  const int depth = png_get_bit_depth(png, info);
  // Refused before the frame is touched; palette, grey or RGB images are not converted.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGBA || (depth != 8 && depth != 16)) return false;
  const int w = static_cast<int>(png_get_image_width(png, info)), h = static_cast<int>(png_get_image_height(png, info));
  allocateFrame(frame, w, h, depth == 16 ? PF_PixelFormat_ARGB128 : PF_PixelFormat_ARGB32);
  std::vector<unsigned char> row(png_get_rowbytes(png, info));
  for (int y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (depth == 16) {
        const unsigned char* p = row.data() + x * 8;
        // Joins the two bytes, high one first: 128, 0 gives 32768 / 65535, about 0.5.
        auto v = [&](int c) { return ((p[2 * c] << 8) | p[2 * c + 1]) / 65535.0f; };
        float* out = frame.pixelsF.data() + i * 4;
        out[0] = v(3), out[1] = v(0), out[2] = v(1), out[3] = v(2);
      } else {
        const unsigned char* p = row.data() + x * 4;
        unsigned char* out = frame.pixels8.data() + i * 4;
        out[0] = p[3], out[1] = p[0], out[2] = p[1], out[3] = p[2];
      }
    }
  }
  return true;
}

// Pairs with decodeRows as encode does with writeRows. After a libpng error partway through the
// rows, the frame is already resized and holds the rows read so far.
bool decode(FILE* file, Frame& frame) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  const bool ok = decodeRows(png, info, file, frame);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

}  // namespace

bool writePng(const std::string& path, const Frame& frame, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (frame.width <= 0 || frame.height <= 0) {
    *error = "nothing to write: the frame is empty";
    return false;
  }
  // Beside the target, so the rename stays within one directory; the process id keeps separate
  // processes writing the same path apart.
  const std::string temp = path + ".part" + std::to_string(static_cast<long>(getpid()));
  std::unique_ptr<FILE, FileCloser> file(std::fopen(temp.c_str(), "wb"));
  if (!file) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = encode(file.get(), frame);
  if (!ok) *error = "cannot write " + path + ": the PNG encoder failed";
  // stdio buffers writes, so a full disk may only show when the buffer is flushed or the file
  // closed; both results are checked before the rename.
  if (ok && std::fflush(file.get()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    ok = false;
  }
  // release() gives up ownership so the file is not closed twice. It is closed even after a
  // failure, and testing ok keeps the earlier message.
  if (std::fclose(file.release()) != 0 && ok) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) std::remove(temp.c_str());
  return ok;
}

bool readPng(const std::string& path, Frame& frame, std::string* error) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  bool ok = file && decode(file.get(), frame);
  if (!ok && error) *error = "cannot read " + path + (file ? ": not an RGBA PNG" : std::string(": ") + std::strerror(errno));
  return ok;
}

}  // namespace pvh
