/*
 * Turns a byte stream into a sequence of XML nodes: each call of GetNextNode returns the kind of
 * the next one and leaves its text in name and value, which later calls overwrite. Bytes come
 * straight from the stream buffer through readByte and are decoded to characters, one of which can
 * be held back in pending. The state field is 1 inside a start tag and 0 outside it, and
 * openElements holds the names still open, against which end tags are matched. Malformed tags and
 * attributes are reported as a diagnostic and come back as NodeError.
 */
#include "xml/Parser.h"

#include "core/Diagnostic.h"
#include "core/EntityReference.h"
#include "os/Text.h"

#include <cstdint>
#include <string_view>
#include <stdexcept>

namespace XML {

namespace {

// The C locale's classes, on code points of any size: nothing above 0x7F
// (or negative) is a letter, digit or space.
inline bool isSpace(wchar_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool isLetter(wchar_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isDigit(wchar_t c)
{
    return c >= '0' && c <= '9';
}

inline bool isNameStart(wchar_t c)
{
    return isLetter(c) || c == '_' || c == ':';
}

inline bool isNameChar(wchar_t c)
{
    return isLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == ':';
}

// Like isNameChar but without the colon, which an NCName may not contain.
inline bool isIdChar(wchar_t c)
{
    return isLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '_';
}

const char* const idMessage =
    "XML ID has to be NCName (ascii letter or _ , possibly followed by letter, _ or number)";

} // namespace

Parser::Parser(std::istream& in) : utf8stream(in), input(in), buffer(in.rdbuf()) {}

int Parser::readByte()
{
    if (atEnd())
        return -1;
    int b;
    try {
        b = buffer ? buffer->sbumpc() : std::char_traits<char>::eof();
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on, not treated as a failed read like any other
        // exception.
        throw;
    } catch (...) {
        readFailed();
        return -1;
    }
    if (b == std::char_traits<char>::eof()) {
        // Reading from the buffer directly leaves the stream's flags alone, so the end has to be
        // recorded here by hand.
        input.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return -1;
    }
    return b;
}

// 0 at the end of input, a sequence cut off by it included.
wchar_t Parser::nextSlow()
{
    // Zero means that nothing is held back.
    if (pending != 0) {
        const wchar_t c = pending;
        pending = 0;
        return c;
    }
    return decode(readByte());
}

// Takes the first byte of a character; the decoder fetches any further ones through readByte, so
// an end of input in the middle is recorded as well.
wchar_t Parser::decode(int b)
{
    const wchar_t c = decodeSequence(b, [this] { return readByte(); });
    return atEnd() ? 0 : c;
}

// A start tag comes in pieces: <a b="1" > gives NodeStartElement, NodeAttribute and
// NodeStartTagEnd, while <a b="1" /> ends with NodeEndElement and has no NodeStartTagEnd.
int Parser::GetNextNode()
{
    if (atEnd())
        return NodeEndOfInput;

    // White space before a node is dropped, so indentation between tags gives no text and "  hi "
    // becomes "hi ". If the input ends here, an empty NodeText comes first and NodeEndOfInput on
    // the next call.
    wchar_t c = next();
    while (isSpace(c))
        c = next();

    if (state == 1) {
        if (c == '/') {
            if (next() != '>') {
                PrintDiagnostic("Should have > after / to end empty element\n");
                return NodeError;
            }
            if (!openElements.empty())
                openElements.pop_back();
            // An empty element has no end tag to take the name from, and attributes may have
            // overwritten name since the tag began.
            name = currentElement;
            state = 0;
            return NodeEndElement;
        }
        if (c == '>') {
            state = 0;
            currentElement.clear();
            return NodeStartTagEnd;
        }
        if (isLetter(c) || c == '_') {
            // The character belongs to the attribute's name, which ReadAttribute reads from its
            // start.
            unread(c);
            try {
                ReadAttribute();
            } catch (const std::runtime_error& e) {
                PrintDiagnostic(e.what());
                return NodeError;
            }
            return NodeAttribute;
        }
        OS::PrintWide(L"unknown thingy in element " + currentElement + L"\n");
        return NodeError;
    }

    if (c != '<') {
        ReadText(c);
        return NodeText;
    }

    const wchar_t d = next();
    if (d == '?') {
        ReadPI();
        return name == L"xml" ? NodeXmlDeclaration : NodeProcessingInstruction;
    }
    if (d == '!') {
        const wchar_t e = next();
        if (e == '[') {
            ReadCDATA();
            return NodeText;
        }
        if (e == '-') {
            const wchar_t f = next();
            // Put back in both cases: ReadComment expects to read the second '-' itself. After a
            // single '-' the start tag is refused, as no name begins with one.
            unread(f);
            if (f == '-') {
                ReadComment();
                return NodeComment;
            }
        }
        return readStartTag(e);
    }
    if (d == '/')
        return readEndTag();
    return readStartTag(d);
}

int Parser::readStartTag(wchar_t first)
{
    name.clear();
    state = 1;
    if (!isNameStart(first)) {
        PrintDiagnostic("element name not a vaid xml element name\n");
        return NodeError;
    }
    name += first;
    for (;;) {
        const wchar_t c = next();
        if (atEnd() || c == ' ')
            break;
        if (c == '>') {
            // Held back so that the next GetNextNode sees it and reports NodeStartTagEnd.
            unread(c);
            break;
        }
        if (!isNameChar(c)) {
            PrintDiagnostic("element name not a vaid xml element name\n");
            return NodeError;
        }
        name += c;
    }
    // Kept apart from name, which ReadAttribute reuses.
    currentElement = name;
    openElements.push_back(name);
    return NodeStartElement;
}

int Parser::readEndTag()
{
    name.clear();
    wchar_t c = next();
    bool valid = isNameStart(c);
    while (valid) {
        name += c;
        c = next();
        if (atEnd() || c == '>')
            break;
        valid = isNameChar(c);
    }
    if (!valid) {
        PrintDiagnostic("name after </ not a valid xml element name\n");
        return NodeError;
    }
    if (openElements.empty()) {
        OS::PrintWide(L"closing " + name + L" even though no element is open\n");
        return NodeError;
    }
    // Only the innermost open element can be closed; on a mismatch openElements stays as it was.
    if (name != openElements.back()) {
        OS::PrintWide(L"closing " + name + L" even though it should be " + openElements.back() + L"\n");
        return NodeError;
    }
    openElements.pop_back();
    return NodeEndElement;
}

// Skips the kinds whose bit, 1 << type, is set in mask. Errors and the end of input are returned
// whatever the mask holds, so the loop cannot run on past them.
int Parser::GetNextNodeIgnoring(int mask)
{
    for (;;) {
        const int type = GetNextNode();
        if (type == NodeError || type == NodeEndOfInput || !(mask & (1 << type)))
            return type;
    }
}

// Works by depth, so nested elements of the same name do no harm: with three open, a child's end
// brings the count back to three, and only the element's own end brings it to two.
int Parser::SkipToEndOfElement()
{
    const std::size_t depth = openElements.size();
    for (;;) {
        const int type = GetNextNode();
        if (type == NodeError || type == NodeEndOfInput)
            return type;
        if (type == NodeEndElement && openElements.size() < depth)
            return type;
    }
}

// Reads name="value" with no space around the '=' and only double quotes. Errors are thrown as
// std::runtime_error, which GetNextNode turns into NodeError.
void Parser::ReadAttribute()
{
    name.clear();
    for (;;) {
        const wchar_t c = next();
        if (atEnd() || c == '=')
            break;
        if (!isNameChar(c))
            throw std::runtime_error("Not an attribute name");
        name += c;
    }

    value.clear();
    if (next() != '"' || atEnd())
        throw std::runtime_error("Value does not start correctly");

    // An xml:id is held to stricter rules: white space around it is dropped and references are not
    // decoded. " a1 " gives "a1", while "a b" is refused.
    if (name != L"xml:id") {
        // The only place references are decoded; a decoded quote ends the
        // value like a written one.
        for (;;) {
            // Only an '&' byte starts a reference: an overlong form of it
            // decodes to the plain character.
            const bool reference = pending == 0 && !atEnd() && buffer->sgetc() == '&';
            wchar_t c = next();
            // The '&' has just been consumed, so readEntity starts at the byte after it.
            if (reference)
                c = readEntity();
            if (atEnd() || c == '"')
                break;
            value += c;
        }
        return;
    }

    wchar_t c = next();
    while (isSpace(c))
        c = next();
    if (atEnd() || !(isLetter(c) || c == '_'))
        throw std::runtime_error(idMessage);
    for (;;) {
        value += c;
        c = next();
        if (atEnd())
            throw std::runtime_error(idMessage);
        if (c == '"')
            return;
        if (isSpace(c))
            break;
        if (!isIdChar(c))
            throw std::runtime_error(idMessage);
    }
    // Once white space has followed the ID, only more of it or the closing quote may come.
    for (;;) {
        c = next();
        if (atEnd() || !(isSpace(c) || c == '"'))
            throw std::runtime_error(idMessage);
        if (c == '"')
            return;
    }
}

// The entity references of utf8stream, read straight from the buffer like
// every other byte.
wchar_t Parser::readEntity()
{
    return EntityReference::Decode([this] { return readByte(); });
}

// The first character was already taken by GetNextNode and is passed in. The text runs to the next
// '<', which is held back to open the following node; a written &amp; stays as it is.
void Parser::ReadText(wchar_t first)
{
    value.clear();
    if (atEnd())
        return;
    value += first;
    for (;;) {
        const wchar_t c = next();
        if (atEnd())
            return;
        if (c == '<') {
            unread(c);
            return;
        }
        value += c;
    }
}

void Parser::ReadPI()
{
    name.clear();
    for (;;) {
        const wchar_t c = next();
        if (atEnd() || isSpace(c))
            break;
        name += c;
    }
    value.clear();
    for (;;) {
        const wchar_t c = next();
        if (atEnd())
            return;
        // A '>' ends the instruction only directly after a '?'; any other is part of its data.
        if (c == '>' && !value.empty() && value.back() == '?')
            return;
        value += c;
    }
}

// Comments and CDATA sections run to their mark written twice and a '>'.
bool Parser::appendClosing(wchar_t c, wchar_t mark)
{
    // The character is stored before the test, so the closing mark can be recognised at the end of
    // value and cut off again: "ab]]>" has five characters and is cut to "ab".
    value += c;
    const std::size_t n = value.size();
    if (c != '>' || n < 3 || value[n - 2] != mark || value[n - 3] != mark)
        return false;
    value.resize(n - 3);
    return true;
}

void Parser::ReadComment()
{
    // Dropped before value is filled, so the opener's dashes cannot count towards the closing
    // mark.
    next(); // the second '-' of the opener
    value.clear();
    for (;;) {
        const wchar_t c = next();
        if (atEnd())
            return;
        if (appendClosing(c, '-'))
            return;
    }
}

// Starts after "<![" and accepts a section with or without the keyword: both <![CDATA[ab]]> and
// <![ab]]> give "ab". The keyword is compared as it arrives, and the first differing character
// settles that everything read so far is text.
void Parser::ReadCDATA()
{
    static const std::wstring keyword = L"CDATA[";
    value.clear();
    bool keywordChecked = false;
    for (;;) {
        const wchar_t c = next();
        if (atEnd())
            return;
        if (appendClosing(c, ']'))
            return;
        const std::size_t n = value.size();
        // Standard XML writes the keyword first; it is not part of the text.
        if (!keywordChecked && (n == keyword.size() || c != keyword[n - 1])) {
            keywordChecked = true;
            if (value == keyword)
                value.clear();
        }
    }
}

} // namespace XML
