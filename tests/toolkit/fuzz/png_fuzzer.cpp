// Fuzz target of the PNG wrapper: any bytes as an image on a bounded memory stream. Most
// mutations would only break a chunk's checksum, which libpng refuses first; so an input
// of even size is decoded again with its chunks' checksums made right, and the damage
// reaches the header, palette, transparency and image data. A decoded image must be whole: every
// pixel of width x height is read. Seeds: the pictures the build draws, and images of the
// other stored forms (palette with transparency, grey of 1 to 16 bits, grey with alpha,
// 16-bit colour, interlaced) written with libpng.
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixture/fuzz.h"
#include "toolkit/fxpng.h"

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void mend_checksums(std::vector<uint8_t>& png)
{
    for (size_t at = 8; at + 12 <= png.size();) {
        uint64_t length = be32(&png[at]);
        if (at + 12 + length > png.size())
            return;
        uint32_t crc = uint32_t(crc32(0, &png[at + 4], uInt(length + 4)));
        for (int i = 0; i < 4; ++i)
            png[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

void decode(const uint8_t* data, size_t size)
{
    (void)fxcheckPNG(data, size);
    FXMemoryStream in;
    in.open(FXStreamLoad, data, size);
    FXColor* pixels = nullptr;
    FXint w = -1, h = -1;
    if (fxloadPNG(in, pixels, w, h)) {
        if (!pixels || w <= 0 || h <= 0)
            std::abort();
        volatile FXColor sum = 0;
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            sum = sum + pixels[i];
    } else if (pixels || w != 0 || h != 0) {
        std::abort(); // a failure leaves nothing behind
    }
    fxfree(pixels);
}

struct image_out {
    std::vector<png_byte> bytes;
};
void collect(png_structp png, png_bytep data, png_size_t n)
{
    auto* o = static_cast<image_out*>(png_get_io_ptr(png));
    o->bytes.insert(o->bytes.end(), data, data + n);
}
void no_flush(png_structp) {}

void write_png(const std::string& path, int w, int h, int colour, int depth, int interlace)
{
    image_out out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_set_write_fn(png, &out, collect, no_flush);
    png_set_IHDR(png, info, w, h, depth, colour, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    png_byte alpha[2] = {0x80, 0x10};
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 4);
        png_set_tRNS(png, info, alpha, 2, nullptr);
    }
    png_write_info(png, info);
    const int channels = colour == PNG_COLOR_TYPE_RGB ? 3 : colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    std::vector<png_byte> row((size_t(w) * channels * depth + 7) / 8);
    std::vector<std::vector<png_byte>> rows(size_t(h), row);
    for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < rows[y].size(); ++i)
            rows[y][i] = png_byte(colour == PNG_COLOR_TYPE_PALETTE && depth == 8 ? (i + y) % 4 : i * 37 + y * 11);
    std::vector<png_bytep> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.bytes.data()), out.bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    decode(data, size);
    if (size > 8 && size % 2 == 0) {
        std::vector<uint8_t> mended(data, data + size);
        mend_checksums(mended);
        decode(mended.data(), mended.size());
    }
    return 0;
}

void fuzz::make_seeds(const std::string& dir, const std::string&)
{
    write_png(dir + "/palette.png", 5, 3, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE);
    write_png(dir + "/palette2.png", 7, 2, PNG_COLOR_TYPE_PALETTE, 2, PNG_INTERLACE_NONE);
    write_png(dir + "/grey1.png", 9, 3, PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE);
    write_png(dir + "/grey4.png", 3, 3, PNG_COLOR_TYPE_GRAY, 4, PNG_INTERLACE_NONE);
    write_png(dir + "/grey16.png", 2, 2, PNG_COLOR_TYPE_GRAY, 16, PNG_INTERLACE_NONE);
    write_png(dir + "/greyalpha.png", 3, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE);
    write_png(dir + "/rgb16.png", 2, 3, PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE);
    write_png(dir + "/interlaced.png", 9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7);
}
