// PNG loading through libpng, straight into a bottom-up RGBA buffer, and the
// box-filter reduction used for big textures and mipmaps.
#include "res/Image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Error.h"

namespace Res {

namespace {

enum class PngResult { ok, startFailed, infoFailed, endInfoFailed, loadFailed };

// Everything between setjmp and a possible longjmp lives here, in plain C
// style: no object with a destructor may be skipped by libpng's error exit.
// On success *out holds width * height * 4 bytes the caller frees.
PngResult decodePng(FILE* file, unsigned char** out, unsigned* outWidth, unsigned* outHeight)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return PngResult::startFailed;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PngResult::infoFailed;
    }
    png_infop endInfo = png_create_info_struct(png);
    if (!endInfo) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngResult::endInfoFailed;
    }

    // Written after setjmp and read after a longjmp, hence volatile.
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;

    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        std::free(pixels);
        png_destroy_read_struct(&png, &info, &endInfo);
        return PngResult::loadFailed;
    }

    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    // A hostile header must not make us allocate without bound.
    png_set_user_limits(png, Image::maxSide, Image::maxSide);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    if (static_cast<unsigned long long>(width) * height > Image::maxPixels)
        png_error(png, "Image has too many pixels");

    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    else
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    if (bitDepth == 16)
        png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (png_get_rowbytes(png, info) != rowBytes || png_get_bit_depth(png, info) != 8 ||
        png_get_channels(png, info) != 4)
        png_error(png, "Unexpected pixel layout after transformations");

    pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!pixels || !rows)
        png_error(png, "Out of memory");
    // The file's first row is the picture's top; the buffer starts at the bottom.
    for (png_uint_32 i = 0; i < height; ++i)
        rows[i] = pixels + rowBytes * (height - 1 - i);
    // Once every row is in, the picture is complete: what follows the image
    // data (text chunks, the end marker) is not read.
    png_read_image(png, rows);

    std::free(rows);
    png_destroy_read_struct(&png, &info, &endInfo);
    *out = pixels;
    *outWidth = width;
    *outHeight = height;
    return PngResult::ok;
}

struct FileCloser {
    FILE* f;
    ~FileCloser()
    {
        if (f)
            std::fclose(f);
    }
};

// One destination sample of a 1-D box filter: the source pixels it covers
// and how much of each.
struct Tap {
    unsigned first = 0;
    std::vector<float> weights;
};

// Destination pixel i covers source [i * scale, (i + 1) * scale); each
// source pixel counts by the part of it inside. Indices past the source are
// taken from its last pixel (edge extension).
std::vector<Tap> boxTaps(unsigned from, unsigned to)
{
    std::vector<Tap> taps(to);
    const double scale = static_cast<double>(from) / to;
    for (unsigned i = 0; i < to; ++i) {
        const double begin = i * scale;
        const double end = (i + 1) * scale;
        Tap& tap = taps[i];
        tap.first = static_cast<unsigned>(begin);
        for (unsigned s = tap.first; s < end; ++s) {
            double lo = s > begin ? s : begin;
            double hi = s + 1.0 < end ? s + 1.0 : end;
            if (hi > lo)
                tap.weights.push_back(static_cast<float>((hi - lo) / scale));
        }
    }
    return taps;
}

unsigned clampIndex(unsigned i, unsigned size)
{
    return i < size ? i : size - 1;
}

} // namespace

Image::Image(const char* path)
{
    ScopedErrorPrefix context("Loading PNG file %s", path);
    FileCloser file{std::fopen(path, "rb")};
    if (!file.f)
        throw VT_ERROR("Could not open file");

    unsigned char signature[8];
    if (std::fread(signature, 1, 8, file.f) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw VT_ERROR("Not a PNG file");

    switch (decodePng(file.f, &data, &width, &height)) {
    case PngResult::ok:
        break;
    case PngResult::startFailed:
        throw VT_ERROR("Can't start reading PNG file");
    case PngResult::infoFailed:
        throw VT_ERROR("Can't get info for PNG file");
    case PngResult::endInfoFailed:
        throw VT_ERROR("Can't get end of PNG file");
    case PngResult::loadFailed:
        throw VT_ERROR("Can't load PNG file");
    }
}

Image::Image(unsigned char* pixels, unsigned w, unsigned h) : width(w), height(h)
{
    const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
    data = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    if (!data)
        throw std::bad_alloc();
    if (bytes)
        std::memcpy(data, pixels, bytes);
}

Image::~Image()
{
    std::free(data);
}

void Image::GetPixel(unsigned x, unsigned y, unsigned char& out1, unsigned char& out2,
                     unsigned char& out3, unsigned char& out4)
{
    if (width == 0 || height == 0) {
        out1 = out2 = out3 = out4 = 0;
        return;
    }
    // x counts rows and y columns, so each is clamped against its own side;
    // for the square maps the terrain reads this is the same as clamping
    // both to the width.
    if (x >= height)
        x = height - 1;
    if (y >= width)
        y = width - 1;
    const unsigned char* p = data + (static_cast<std::size_t>(x) * width + y) * 4;
    out1 = p[0];
    out2 = p[2];
    out3 = p[1];
    out4 = p[3];
}

Image* Image::CreateSmallerVersion(unsigned shift)
{
    if (shift >= 32)
        return nullptr;
    const unsigned newWidth = width >> shift;
    const unsigned newHeight = height >> shift;
    if (newWidth == 0 || newHeight == 0)
        return nullptr;

    const std::vector<Tap> acrossTaps = boxTaps(width, newWidth);
    const std::vector<Tap> down = boxTaps(height, newHeight);

    // One destination row at a time: each source row it covers is scaled
    // across and added in with its weight, so the working memory is two
    // rows of floats whatever the picture's size.
    const std::size_t rowFloats = static_cast<std::size_t>(newWidth) * 4;
    std::vector<float> across(rowFloats), sum(rowFloats);
    std::vector<unsigned char> out(rowFloats * newHeight);
    for (unsigned y = 0; y < newHeight; ++y) {
        const Tap& rows = down[y];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::size_t r = 0; r < rows.weights.size(); ++r) {
            const unsigned row = clampIndex(rows.first + static_cast<unsigned>(r), height);
            const unsigned char* src = data + static_cast<std::size_t>(row) * width * 4;
            for (unsigned x = 0; x < newWidth; ++x) {
                const Tap& columns = acrossTaps[x];
                float c0 = 0, c1 = 0, c2 = 0, c3 = 0;
                for (std::size_t k = 0; k < columns.weights.size(); ++k) {
                    const unsigned char* p = src + clampIndex(columns.first + static_cast<unsigned>(k), width) * 4;
                    const float w = columns.weights[k];
                    c0 += w * p[0];
                    c1 += w * p[1];
                    c2 += w * p[2];
                    c3 += w * p[3];
                }
                across[4 * x] = c0;
                across[4 * x + 1] = c1;
                across[4 * x + 2] = c2;
                across[4 * x + 3] = c3;
            }
            const float w = rows.weights[r];
            for (std::size_t i = 0; i < rowFloats; ++i)
                sum[i] += w * across[i];
        }
        unsigned char* dst = &out[rowFloats * y];
        for (std::size_t i = 0; i < rowFloats; ++i) {
            const int v = static_cast<int>(sum[i] + 0.5f);
            dst[i] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return new Image(out.data(), newWidth, newHeight);
}

} // namespace Res
