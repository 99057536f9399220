// The strict pull parser of the game's own XML dialect: one node per call,
// its name and text left in public fields. It prints a diagnostic and
// returns an error node at the first deviation and never throws.
#pragma once

#include "core/utf8stream.h"

#include <istream>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

namespace XML {

enum NodeType {
    NodeError = 0,
    NodeComment = 1,
    NodeStartElement = 2,
    NodeProcessingInstruction = 3,
    NodeXmlDeclaration = 4,
    NodeAttribute = 5,
    NodeStartTagEnd = 6,
    NodeEndElement = 7,
    NodeText = 8,
    NodeEndOfInput = 9
};

class Parser : public utf8stream {
public:
    explicit Parser(std::istream& in);

    // One step; a NodeType value.
    int GetNextNode();
    // A set bit (1 << type) skips nodes of that type; errors and the end of
    // input are never skipped. With 0 it is one GetNextNode().
    int GetNextNodeIgnoring(int mask);
    // Reads until the element open at the call is closed, or an error or the
    // end of input.
    int SkipToEndOfElement();

    // Name of the last start tag, end tag, attribute or PI target.
    std::wstring name;
    // Value of the last attribute, text, CDATA section, comment or PI.
    std::wstring value;
    // The element whose start tag is being read; emptied at its '>'.
    std::wstring currentElement;
    // Elements whose start tags were read and that are not yet closed,
    // innermost last.
    std::vector<std::wstring> openElements;
    // 0 while reading content, 1 inside a start tag.
    int state = 0;

protected:
    void ReadAttribute();
    void ReadText(wchar_t first);
    void ReadPI();
    void ReadComment();
    void ReadCDATA();

private:
    // The scanner reads the stream buffer directly: going through the
    // istream and the decoder for every byte costs more than the parsing.
    // Decoding and entity references are utf8stream's, lenient as there,
    // except that a sequence cut off by the end of input reads as the end.
    int readByte();
    wchar_t readEntity();
    // An ASCII byte straight from the buffer; everything else out of line.
    wchar_t next()
    {
        if (pending == 0 && !atEnd()) {
            const int b = peekByte();
            if (b >= 0 && b < 0x80) {
                buffer->sbumpc();
                return static_cast<wchar_t>(b);
            }
        }
        return nextSlow();
    }
    wchar_t nextSlow();
    // The next byte, left in the buffer. A buffer that fails to read (a
    // directory opened as a file throws here) ends the input, as the
    // stream's own reads would, instead of throwing past the parser.
    int peekByte()
    {
        try {
            return buffer->sgetc();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            readFailed();
            return std::char_traits<char>::eof();
        }
    }
    void readFailed() { input.setstate(std::ios_base::badbit); }
    wchar_t decode(int b);
    void unread(wchar_t c) { pending = c; }
    bool atEnd() const { return input.rdstate() != std::ios_base::goodbit; }

    // Appends c to value; true, with the closing mark taken off again, when
    // value then ends in mark, mark, '>'.
    bool appendClosing(wchar_t c, wchar_t mark);
    int readStartTag(wchar_t first);
    int readEndTag();

    std::istream& input;
    std::streambuf* buffer;
    wchar_t pending = 0;
};

} // namespace XML
