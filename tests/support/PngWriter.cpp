/*
 * Encodes a PngPicture into PNG bytes in memory with libpng. packRows lays the samples out as
 * packed byte rows, encodePng converts palette and transparency to libpng's types and writes
 * header, image and end in that order, and appendBytes collects the output in the returned string.
 * libpng reports an error by jumping back to the setjmp in encodePng, which frees the write
 * structures and throws.
 */
#include "support/PngWriter.h"

#include <png.h>

#include <stdexcept>

namespace TestSupport {

namespace {

int channelsOf(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    // RGBA lands here, and so does an unknown type, which png_set_IHDR later refuses.
    default:
        return 4;
    }
}

// Packs samples into PNG rows: below 8 bits most significant bits first,
// 16 bits big-endian.
std::vector<std::vector<unsigned char>> packRows(const PngPicture& p)
{
    const unsigned perRow = p.width * channelsOf(p.colourType);
    std::vector<std::vector<unsigned char>> rows(p.height);
    for (unsigned y = 0; y < p.height; ++y) {
        std::vector<unsigned char>& row = rows[y];
        // Rounds up to whole bytes: 9 samples of 1 bit give (9 + 7) / 8 = 2. Starting from zero
        // matters because small samples are or-ed in.
        row.assign((static_cast<std::size_t>(perRow) * p.bitDepth + 7) / 8, 0);
        for (unsigned i = 0; i < perRow; ++i) {
            // at() throws std::out_of_range when there are too few samples, before libpng has
            // allocated anything.
            const unsigned v = p.samples.at(static_cast<std::size_t>(y) * perRow + i);
            if (p.bitDepth == 16) {
                row[2 * i] = static_cast<unsigned char>(v >> 8);
                row[2 * i + 1] = static_cast<unsigned char>(v);
            } else if (p.bitDepth == 8) {
                row[i] = static_cast<unsigned char>(v);
            } else {
                const std::size_t bit = static_cast<std::size_t>(i) * p.bitDepth;
                // At 2 bits, sample 1 starts at bit 2 and is shifted by 8 - 2 - 2 = 4, so a 3
                // becomes 0x30. A value wider than the bit depth would spill into its neighbour.
                row[bit / 8] |= static_cast<unsigned char>(v << (8 - p.bitDepth - bit % 8));
            }
        }
    }
    return rows;
}

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

} // namespace

std::string encodePng(const PngPicture& p)
{
    std::vector<std::vector<unsigned char>> rows = packRows(p);
    std::vector<png_bytep> rowPointers;
    for (auto& row : rows)
        rowPointers.push_back(row.data());
    std::vector<png_color> palette;
    // An incomplete triple at the end is dropped: 7 bytes give 2 entries.
    for (std::size_t i = 0; i + 2 < p.palette.size(); i += 3)
        palette.push_back(png_color{p.palette[i], p.palette[i + 1], p.palette[i + 2]});
    std::vector<png_byte> alphas;
    png_color_16 transparentColour{};
    if (p.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (unsigned a : p.transparency)
            alphas.push_back(static_cast<png_byte>(a));
    } else if (p.colourType == PNG_COLOR_TYPE_GRAY && !p.transparency.empty()) {
        transparentColour.gray = static_cast<png_uint_16>(p.transparency[0]);
    } else if (p.colourType == PNG_COLOR_TYPE_RGB && p.transparency.size() == 3) {
        transparentColour.red = static_cast<png_uint_16>(p.transparency[0]);
        transparentColour.green = static_cast<png_uint_16>(p.transparency[1]);
        transparentColour.blue = static_cast<png_uint_16>(p.transparency[2]);
    }

    // The strings and vectors are created before setjmp, so a jump back skips no destructor.
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng write structures");
    }
    // Zero on the direct call; a libpng error comes back here with a non-zero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng refused the picture");
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colourType,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // alphas is filled for palette pictures alone, so it decides which of the two tRNS forms is
    // written.
    if (!alphas.empty())
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    else if (!p.transparency.empty())
        png_set_tRNS(png, info, nullptr, 0, &transparentColour);
    png_write_info(png, info);
    // Given the whole image, libpng runs the Adam7 passes itself when interlacing is on.
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace TestSupport
