// Line-by-line reading of the small text formats (OBJ, MTL): the whole file
// is read at once and handed out as lines of at most 254 characters, and
// the numbers on a line are read the same way in both.
#pragma once

#include <cstddef>
#include <string>

namespace Res {

class TextLines {
public:
    static constexpr std::size_t maxLine = 254;

    // False when the file cannot be opened or read.
    bool open(const char* fileName);
    void assign(std::string text) { bytes = std::move(text), position = 0; }

    // Copies the next line, without its line end (and a carriage return
    // before it), into line, which holds maxLine + 1 bytes. A longer line is
    // skipped as a whole: cutting it could turn its tail into a statement.
    // False at the end of the text.
    bool next(char* line);

    // Lines skipped for their length so far, and the number (from 1) of
    // the line next() returned last.
    unsigned skipped() const { return skippedLines; }
    unsigned number() const { return lineNumber; }

private:
    std::string bytes;
    std::size_t position = 0;
    unsigned skippedLines = 0;
    unsigned lineNumber = 0;
};

// count decimal numbers one after the other, each starting where the
// previous one ended; one that does not parse reads as 0.
void readNumbers(const char* text, float* out, int count);

} // namespace Res
