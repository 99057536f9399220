/*
 * Reads a whole file into memory, then walks it with one offset, copying out a line per call; a
 * separate helper parses the floats on such a line.
 */
#include "res/TextLines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Res {

bool TextLines::open(const char* fileName)
{
    FILE* f = std::fopen(fileName, "rb");
    if (!f)
        return false;
    std::string text;
    char chunk[65536];
    std::size_t n;
    bool ok = true;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    // A directory opens on Linux but fails to read; treat it as unopenable.
    if (!ok)
        return false;
    assign(std::move(text));
    return true;
}

bool TextLines::next(char* line)
{
    while (position < bytes.size()) {
        const char* start = bytes.data() + position;
        const std::size_t left = bytes.size() - position;
        const void* nl = std::memchr(start, '\n', left);
        std::size_t length = nl ? static_cast<const char*>(nl) - start : left;
        // Moves past the line before its length is judged, so a skipped one is not met again;
        // "ab\r\n" advances 4 and yields 2 characters.
        position += nl ? length + 1 : length;
        ++lineNumber;
        if (length > 0 && start[length - 1] == '\r')
            --length;
        if (length > maxLine) {
            ++skippedLines;
            continue;
        }
        std::memcpy(line, start, length);
        line[length] = 0;
        return true;
    }
    return false;
}

void readNumbers(const char* text, float* out, int count)
{
    for (int i = 0; i < count; ++i) {
        char* end;
        out[i] = static_cast<float>(std::strtod(text, &end));
        // When nothing parses, strtod leaves end at text, so the later numbers read as 0 too: "1 x
        // 3" gives 1, 0, 0.
        text = end;
    }
}

} // namespace Res
