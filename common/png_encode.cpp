// RGB pixels to PNG bytes with libpng, written into memory.
#include "common/png_encode.h"

#include <png.h>

#include <csetjmp>

namespace {

// libpng calls this for each piece of output, so the pieces are appended in order; the io pointer
// is the string handed to png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<char *>(data), length);
}

// Nothing to flush, since every write has already landed in the string.
void PngFlush(png_structp) {}

}  // namespace

bool PngEncode(int width, int height, const std::vector<uint8_t> &rgb, std::string *png) {
  png->clear();
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
  // A null info covers both failed creations, and the destroy call accepts a writer that is itself
  // null.
  if (info == nullptr) {
    png_destroy_write_struct(&writer, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // The rows point into rgb without copying, so rgb must hold width * height * 3 bytes; with width
  // 4, row 2 starts at byte 24.
  for (int y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(&rgb[static_cast<size_t>(y) * width * 3]);
  // libpng reports an error by jumping back here, after which the partly written output is
  // dropped.
  if (setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    png->clear();
    return false;
  }
  png_set_write_fn(writer, png, PngWrite, PngFlush);
  png_set_IHDR(writer, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer, info);
  png_write_image(writer, rows.data());
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  return true;
}
