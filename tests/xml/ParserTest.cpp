/*
 * Feeds XML::Parser from in-memory streams and compares the nodes it returns, and the diagnostics
 * it prints to standard output, with exact expectations. Most inputs sit in one table: parseAll
 * pulls nodes until the end of input, and describe turns each into a line of text, so a whole
 * parse compares as a list of strings. The remaining tests step the parser by hand, to look at its
 * public state between nodes, at the skipping and masking calls, and at streams that fail or have
 * no buffer. The parser reports through its own name and value fields, so these have to be read
 * before the next node is requested.
 */
#include "xml/Parser.h"

#include "XmlTestUtil.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {


// One line per node: the type's letter, then what the type sets.
std::wstring describe(int type, const XML::Parser& p)
{
    // Only the fields that a type sets are printed. A field left over from an earlier node
    // therefore can't disturb a comparison.
    switch (type) {
    case XML::NodeError: return L"error";
    case XML::NodeComment: return L"comment " + p.value;
    case XML::NodeStartElement: return L"start " + p.name;
    case XML::NodeProcessingInstruction: return L"pi " + p.name + L"|" + p.value;
    case XML::NodeXmlDeclaration: return L"decl " + p.name + L"|" + p.value;
    case XML::NodeAttribute: return L"attr " + p.name + L"=" + p.value;
    case XML::NodeStartTagEnd: return L">";
    case XML::NodeEndElement: return L"end " + p.name;
    case XML::NodeText: return L"text " + p.value;
    case XML::NodeEndOfInput: return L"eoi";
    }
    // A number outside the known types still yields a distinct string, so the mismatch shows up in
    // the list with the offending value.
    return L"bad type " + std::to_wstring(type);
}

// The result of one complete run. Nodes and output are kept apart, so a case pins both but not how
// the messages interleave with the nodes.
struct Parsed {
    std::vector<std::wstring> nodes;
    std::string output;
};

// Every node up to the end of input (or a bound, should the parser never
// get there), and everything it printed meanwhile.
Parsed parseAll(const std::string& bytes, std::size_t limit = 200)
{
    std::istringstream in(bytes);
    XML::Parser p(in);
    Parsed run;
    // gtest permits one stdout capture at a time, so the loop below has no early return:
    // GetCapturedStdout has to run before the next capture starts.
    testing::internal::CaptureStdout();
    for (std::size_t i = 0; i < limit; ++i) {
        const int type = p.GetNextNode();
        // Described at once, because the next call may overwrite p.name and p.value. The end node
        // is stored before the break, so expected lists finish with eoi; a run stopped by the
        // limit lacks it and fails the comparison.
        run.nodes.push_back(describe(type, p));
        if (type == XML::NodeEndOfInput)
            break;
    }
    run.output = testing::internal::GetCapturedStdout();
    return run;
}

// One table row: the bytes to parse, the described nodes in order, and the exact text printed. The
// input is a C string, so it ends at its first zero byte and can't hold one.
struct Case {
    const char* input;
    std::vector<std::wstring> nodes;
    const char* output;
};

// gtest finds this overload when it prints a parameter, so a failing case is shown by its input
// and not as a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << '"' << c.input << '"';
}

class ParserNodes : public testing::TestWithParam<Case> {};

TEST_P(ParserNodes, GivesNodesAndDiagnostics)
{
    // The output is compared even where it should be empty, so a stray diagnostic on well-formed
    // input fails the case as well.
    const Case& c = GetParam();
    const Parsed run = parseAll(c.input);
    EXPECT_EQ(run.nodes, c.nodes);
    EXPECT_EQ(run.output, c.output);
}

const std::wstring Eoi = L"eoi";
// What the parser returns when the input stops right after a finished tag, comment or instruction:
// it looks for text, finds none, and gives an empty text node before eoi. Trailing white space
// ends the same way. Input that stops inside a construct goes straight to eoi, so "<a" gives only
// "start a" and eoi, and "<!-- cd -->x" ends with "text x" and eoi.
const std::wstring EmptyText = L"text ";

// Some messages end without a newline, so neighbouring diagnostics run together in the expected
// output. A rejected character is consumed, which fixes the number of errors: in <a b = "1"> the
// space after b fails the name, then =, the opening quote, 1 and the closing quote fail one by
// one, five errors before the >. An empty element gives start and end with no > between them.
// References are decoded in attribute values but stay as written in text. The length 16 is spelled
// out because that value holds two null characters, at which a plain literal would be cut: 7 + 4 +
// 2 + 2 + 1.
INSTANTIATE_TEST_SUITE_P(Table, ParserNodes, testing::Values(
    Case{"<?xml version=\"1.0\"?>", {L"decl xml|version=\"1.0\"?", EmptyText, Eoi}, ""},
    Case{"<?other x?>", {L"pi other|x?", EmptyText, Eoi}, ""},
    Case{"<?xml version=\"1.0\"?>\n<a />", {L"decl xml|version=\"1.0\"?", L"start a", L"end a", EmptyText, Eoi}, ""},
    Case{"<?p a?b>c?>", {L"pi p|a?b>c?", EmptyText, Eoi}, ""},
    Case{"<?p", {L"pi p|", Eoi}, ""},
    Case{"<a b=\"1\" c=\"x&amp;y\">t</a>",
        {L"start a", L"attr b=1", L"attr c=x&y", L">", L"text t", L"end a", EmptyText, Eoi}, ""},
    Case{"<a />", {L"start a", L"end a", EmptyText, Eoi}, ""},
    Case{"<a/>", {L"error", L">", EmptyText, Eoi}, "element name not a vaid xml element name\n"},
    Case{"<a b = \"1\">", {L"start a", L"error", L"error", L"error", L"error", L"error", L">", EmptyText, Eoi},
        "Not an attribute name" "unknown thingy in element a\n" "unknown thingy in element a\n" "unknown thingy in element a\n" "unknown thingy in element a\n"},
    Case{"<a b='1'>", {L"start a", L"error", L"error", L"error", L">", EmptyText, Eoi},
        "Value does not start correctlyunknown thingy in element a\nunknown thingy in element a\n"},
    Case{"<a>  x  y  </a>", {L"start a", L">", L"text x  y  ", L"end a", EmptyText, Eoi}, ""},
    Case{"<a></b>", {L"start a", L">", L"error", EmptyText, Eoi}, "closing b even though it should be a\n"},
    Case{"<a\n>", {L"error", L">", EmptyText, Eoi}, "element name not a vaid xml element name\n"},
    Case{"<a\t>", {L"error", L">", EmptyText, Eoi}, "element name not a vaid xml element name\n"},
    Case{"<a>&lt;</a>", {L"start a", L">", L"text &lt;", L"end a", EmptyText, Eoi}, ""},
    Case{"<!DOCTYPE x>", {L"start DOCTYPE", L"error", L"error", Eoi},
        "Not an attribute nameunknown thingy in element DOCTYPE\n"},
    Case{"<!-- c --><a />", {L"comment  c ", L"start a", L"end a", EmptyText, Eoi}, ""},
    Case{"<!-- cd -->x", {L"comment  cd ", L"text x", Eoi}, ""},
    Case{"<!-- a--->", {L"comment  a-", EmptyText, Eoi}, ""},
    Case{"<!---->", {L"comment ", EmptyText, Eoi}, ""},
    Case{"<!-- open", {L"comment  open", Eoi}, ""},
    Case{"<!-x>", {L"error", L"error", L"error", Eoi},
        "element name not a vaid xml element name\nNot an attribute nameunknown thingy in element \n"},
    Case{"<a />  \n\t ", {L"start a", L"end a", EmptyText, Eoi}, ""},
    Case{"<a b=\"xy", {L"start a", L"attr b=xy", Eoi}, ""},
    Case{"<a b=\"x&quot;y\">", {L"start a", L"attr b=x", L"error", L">", EmptyText, Eoi}, "Not an attribute name"},
    Case{"<a b=\"x&#34;y=\"z\">", {L"start a", L"attr b=x", L"attr y=z", L">", EmptyText, Eoi}, ""},
    Case{"<a b=\"&#65;&#x42;&x43;&68;&gt;&lt;&apos;&;x;|\" />",
        {L"start a", std::wstring(L"attr b=ABCD><\0\0|", 16), L"end a", EmptyText, Eoi}, ""},
    Case{"<a b=\"&#x41\" />", {L"start a", L"attr b=", Eoi}, ""},
    Case{"<a b=\"&#99999999999;\" />", {L"start a", std::wstring(L"attr b=") + static_cast<wchar_t>(0xFFFFFFFFu), L"end a", EmptyText, Eoi}, ""},
    Case{"<a b=\"1\"\tc=\"2\"\n/>", {L"start a", L"attr b=1", L"attr c=2", L"end a", EmptyText, Eoi}, ""},
    Case{"<a:b-c.d_e f:g-h.i_j=\"\" />", {L"start a:b-c.d_e", L"attr f:g-h.i_j=", L"end a:b-c.d_e", EmptyText, Eoi}, ""},
    Case{"<_a>", {L"start _a", L">", EmptyText, Eoi}, ""},
    Case{"<1a>", {L"error", L"error", L"error", Eoi},
        "element name not a vaid xml element name\nNot an attribute nameunknown thingy in element \n"},
    Case{"<a 1>", {L"start a", L"error", L">", EmptyText, Eoi}, "unknown thingy in element a\n"},
    Case{"<a :b=\"1\">", {L"start a", L"error", L"attr b=1", L">", EmptyText, Eoi}, "unknown thingy in element a\n"},
    Case{"<a /x", {L"start a", L"error", L"error", Eoi}, "Should have > after / to end empty element\nunknown thingy in element a\n"},
    Case{"<a b", {L"start a", L"error", Eoi}, "Value does not start correctly"},
    Case{"<a", {L"start a", Eoi}, ""},
    Case{"<", {L"error", Eoi}, "element name not a vaid xml element name\n"},
    Case{"</a>", {L"error", EmptyText, Eoi}, "closing a even though no element is open\n"},
    Case{"<a></a ></a>", {L"start a", L">", L"error", L"text >", L"end a", EmptyText, Eoi},
        "name after </ not a valid xml element name\n"},
    Case{"<a></>", {L"start a", L">", L"error", EmptyText, Eoi}, "name after </ not a valid xml element name\n"},
    Case{"<a></a", {L"start a", L">", L"end a", Eoi}, ""},
    Case{"<a><![CDATA[x<y]]></a>", {L"start a", L">", L"text x<y", L"end a", EmptyText, Eoi}, ""},
    Case{"<a><![x]y]]]></a>", {L"start a", L">", L"text x]y]", L"end a", EmptyText, Eoi}, ""},
    Case{"<![CDA]]>", {L"text CDA", EmptyText, Eoi}, ""},
    Case{"<![CDATA[open", {L"text open", Eoi}, ""},
    Case{"<a xml:id=\"  ab-1.c_  \">", {L"start a", L"attr xml:id=ab-1.c_", L">", EmptyText, Eoi}, ""},
    Case{"<a xml:id=\"_x\"/>", {L"start a", L"attr xml:id=_x", L"end a", EmptyText, Eoi}, ""},
    Case{"<a xml:id=\"1a\">", {L"start a", L"error", L"error", L">", EmptyText, Eoi}, "XML ID has to be NCName (ascii letter or _ , possibly followed by letter, _ or number)" "Not an attribute name"},
    Case{"<a xml:id=\"a b\">", {L"start a", L"error", L"error", L">", EmptyText, Eoi}, "XML ID has to be NCName (ascii letter or _ , possibly followed by letter, _ or number)" "unknown thingy in element a\n"},
    Case{"<a xml:id=\"a:b\"", {L"start a", L"error", L"error", L"error", Eoi}, "XML ID has to be NCName (ascii letter or _ , possibly followed by letter, _ or number)" "Not an attribute name" "unknown thingy in element a\n"},
    Case{"<a xml:id=\"a&amp;\"", {L"start a", L"error", L"error", L"error", L"error", Eoi}, "XML ID has to be NCName (ascii letter or _ , possibly followed by letter, _ or number)" "Not an attribute name" "unknown thingy in element a\n" "unknown thingy in element a\n"},
    Case{"<a xml:id=\"ab", {L"start a", L"error", Eoi},
        "XML ID has to be NCName (ascii letter or _ , possibly followed by letter, _ or number)"},
    // Code points beyond ASCII are neither letters nor spaces, whatever
    // a locale's classes would say of them.
    Case{"<\xC3\xA9 />", {L"error", L"end ", EmptyText, Eoi}, "element name not a vaid xml element name\n"},
    Case{"<a\xC4\x80 />", {L"error", L"end ", EmptyText, Eoi}, "element name not a vaid xml element name\n"},
    Case{"<a \xC3\xA9=\"1\">", {L"start a", L"error", L"error", L"error", L"error", L"error", L">", EmptyText, Eoi},
        "unknown thingy in element a\n" "unknown thingy in element a\n" "unknown thingy in element a\n" "unknown thingy in element a\n" "unknown thingy in element a\n"},
    Case{"<a b\xC5\x80=\"1\">", {L"start a", L"error", L"error", L"error", L"error", L"error", L">", EmptyText, Eoi},
        "Not an attribute name" "unknown thingy in element a\n" "unknown thingy in element a\n" "unknown thingy in element a\n" "unknown thingy in element a\n"},
    Case{"<a>\xC2\xA0x\xC2\x85</a>", {L"start a", L">", L"text \u00A0x\u0085", L"end a", EmptyText, Eoi}, ""},
    Case{"<a>\xC3\x84\xCE\xA9\xF0\x9F\x98\x80</a>", {L"start a", L">", L"text \u00C4\u03A9\U0001F600", L"end a", EmptyText, Eoi}, ""},
    // Only the byte '&' starts a reference; an overlong form of it is the
    // character itself.
    Case{"<a b=\"\xC0\xA6lt;\" />", {L"start a", L"attr b=&lt;", L"end a", EmptyText, Eoi}, ""},
    Case{"<a b=\"\xE2\x82\xAC\"/>", {L"start a", L"attr b=\u20AC", L"end a", EmptyText, Eoi}, ""},
    // A sequence cut off by the end of input is not a character.
    Case{"<a>x\xC3", {L"start a", L">", L"text x", Eoi}, ""},
    Case{"<a b=\"x\xE2\x82", {L"start a", L"attr b=x", Eoi}, ""},
    Case{"", {EmptyText, Eoi}, ""}));

TEST(Parser, ContinuesAfterAnErrorFromTheCharacterAfterTheFailingOne)
{
    const Parsed run = parseAll("<a 1 b=\"2\">t</a>");
    // The 1 costs a single error. Parsing resumes at the space behind it, so b="2" is still read
    // as an attribute and the element closes normally.
    const std::vector<std::wstring> expected = {L"start a", L"error", L"attr b=2", L">", L"text t", L"end a", EmptyText, Eoi};
    EXPECT_EQ(run.nodes, expected);
}

TEST(Parser, TracksStateCurrentAndOpenElements)
{
    std::istringstream in("<a x=\"1\"><b>");
    XML::Parser p(in);
    EXPECT_EQ(p.state, 0);
    ASSERT_EQ(p.GetNextNode(), XML::NodeStartElement);
    // state is 1 while the parser is inside a start tag and returns to 0 once the > has been read.
    EXPECT_EQ(p.state, 1);
    EXPECT_EQ(p.currentElement, L"a");
    ASSERT_EQ(p.GetNextNode(), XML::NodeAttribute);
    EXPECT_EQ(p.currentElement, L"a");
    ASSERT_EQ(p.GetNextNode(), XML::NodeStartTagEnd);
    EXPECT_EQ(p.state, 0);
    // currentElement names the tag being read, not the enclosing element, so it is empty again
    // between tags. The enclosing elements are found in openElements.
    EXPECT_EQ(p.currentElement, L"");
    ASSERT_EQ(p.GetNextNode(), XML::NodeStartElement);
    ASSERT_EQ(p.GetNextNode(), XML::NodeStartTagEnd);
    // Outermost first: the innermost open element is at the back.
    EXPECT_EQ(p.openElements, (std::vector<std::wstring>{L"a", L"b"}));
}

TEST(Parser, SkipToEndOfElementStopsWhereTheOpenElementCloses)
{
    std::istringstream in("<r><a><b x=\"1\" /><c>t</c></a><d /></r>");
    XML::Parser p(in);
    for (int i = 0; i < 4; ++i) // r, >, a, >
        p.GetNextNode();
    // r and a are open, and the parser stands just behind the > of a.
    ASSERT_EQ(p.openElements.size(), 2u);
    // The ends of b and c come first in the input, but they close elements opened after the call.
    // Only the end that closes a stops the skip.
    EXPECT_EQ(p.SkipToEndOfElement(), XML::NodeEndElement);
    EXPECT_EQ(p.name, L"a");
    EXPECT_EQ(p.GetNextNode(), XML::NodeStartElement);
    // Nothing past </a> was consumed, so its sibling d is the very next node.
    EXPECT_EQ(p.name, L"d");
}

TEST(Parser, SkipToEndOfElementStopsAtAnError)
{
    std::istringstream in("<r><a></b></a></r>");
    XML::Parser p(in);
    for (int i = 0; i < 4; ++i)
        p.GetNextNode();
    // The skip meets </b> while a is open and prints a diagnostic. Capturing keeps that out of the
    // test log; the text is dropped, but the second call is still needed to restore stdout.
    testing::internal::CaptureStdout();
    EXPECT_EQ(p.SkipToEndOfElement(), XML::NodeError);
    testing::internal::GetCapturedStdout();
}

TEST(Parser, IgnoringWithoutMaskIsOneStep)
{
    std::istringstream in("<!--c--><a />");
    XML::Parser p(in);
    // An empty mask skips nothing, so the comment is returned as GetNextNode would return it.
    EXPECT_EQ(p.GetNextNodeIgnoring(0), XML::NodeComment);
    EXPECT_EQ(p.GetNextNodeIgnoring(0), XML::NodeStartElement);
}

TEST(Parser, IgnoringSkipsMaskedTypesButNeverTheEnd)
{
    std::istringstream in("<!--c--><?p q?><a />");
    XML::Parser p(in);
    // Each node type takes the bit at its own number. The end of input is masked on purpose: if
    // that bit were honoured, the call would have no node left to stop at.
    const int mask = (1 << XML::NodeComment) | (1 << XML::NodeProcessingInstruction) | (1 << XML::NodeText)
        | (1 << XML::NodeEndOfInput) | (1 << XML::NodeError);
    EXPECT_EQ(p.GetNextNodeIgnoring(mask), XML::NodeStartElement);
    EXPECT_EQ(p.GetNextNodeIgnoring(mask), XML::NodeEndElement);
    // The empty text node behind <a /> is masked and skipped, yet the end is returned in spite of
    // its bit.
    EXPECT_EQ(p.GetNextNodeIgnoring(mask), XML::NodeEndOfInput);
}

TEST(Parser, ReadsFromTheStreamsCurrentPositionAndLeavesTheRest)
{
    std::istringstream in("skip<a />");
    // Moves the stream past the four letters of "skip", so the parser has to begin at the < and
    // not rewind.
    in.ignore(4);
    XML::Parser p(in);
    EXPECT_EQ(p.GetNextNode(), XML::NodeStartElement);
    EXPECT_EQ(p.name, L"a");
}

// Hands out its bytes, then fails the way a file buffer does when the read
// itself fails (a directory opened as a file).
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(const std::string& bytes) : data(bytes)
    {
        // The read area points into the member copy, not into the argument, so the bytes live as
        // long as the buffer does. Its end is the end of the data, so underflow runs as soon as
        // the last byte is taken.
        setg(data.data(), data.data(), data.data() + data.size());
    }

protected:
    // Throws and never reports end of file. The standard stream's read functions catch this and
    // set badbit, unless the stream was told to rethrow.
    int_type underflow() override { throw std::ios_base::failure("read failed"); }

private:
    std::string data;
};

TEST(Parser, AFailingReadEndsTheInputWithoutThrowing)
{
    // The second input breaks off after the first byte of a two-byte UTF-8 sequence, so the
    // failure hits in the middle of a character.
    for (const std::string bytes : {"<a>xy", "<a>x\xC3"}) {
        FailingBuffer buffer(bytes);
        std::istream in(&buffer);
        XML::Parser p(in);
        std::vector<std::wstring> nodes;
        // Four nodes are expected. The bound of six leaves room for surplus ones to show, yet ends
        // the loop if the end never comes.
        for (int i = 0; i < 6; ++i) {
            // Gives describe a defined value should the call throw, in which case type is not
            // assigned.
            int type = XML::NodeError;
            EXPECT_NO_THROW(type = p.GetNextNode());
            nodes.push_back(describe(type, p));
            if (type == XML::NodeEndOfInput)
                break;
        }
        // The lone lead byte is dropped, while the x before it is kept.
        const std::wstring text = bytes == "<a>xy" ? L"text xy" : L"text x";
        EXPECT_EQ(nodes, (std::vector<std::wstring>{L"start a", L">", text, Eoi}));
        // Tells the failed read from a plain end of file, which would leave badbit clear.
        EXPECT_TRUE(in.bad());
    }
}

TEST(Parser, StreamWithoutBufferIsAtItsEnd)
{
    std::istream in(nullptr);
    XML::Parser p(in);
    // A stream built on a null buffer has badbit set from the start. Unlike the empty string in
    // the table, it gives no empty text node first.
    EXPECT_EQ(p.GetNextNode(), XML::NodeEndOfInput);
}

} // namespace

// Wide diagnostics leave the narrow stream usable after them.
TEST(ParserDiagnostics, NarrowOutputSurvivesAWideDiagnostic)
{
    // In C, the first operation on stdout can fix it as wide or narrow, and a stream fixed as wide
    // refuses narrow output. The order matters here: the wide message has to come before the
    // narrow one.
    testing::internal::CaptureStdout();
    {
        std::istringstream in("<a></b>");
        XML::Parser p(in);
        // Runs to the end only for its side effect: the mismatched </b> makes the parser print its
        // message.
        while (p.GetNextNode() != XML::NodeEndOfInput) {
        }
    }
    std::cout << "after" << std::endl;
    // Both texts have to arrive complete and in the order written; a lost "after" would mean the
    // narrow stream had stopped working.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "closing b even though it should be a\nafter\n");
}
