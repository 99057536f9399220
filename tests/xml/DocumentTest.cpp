/*
 * Feeds the parser whole documents, broken ones, deeply nested ones and randomly damaged ones, and
 * compares the resulting tree or the exact error text. parse turns bytes into a root element, dump
 * turns that into one comparable line, and failure catches the error together with what the parser
 * printed. Error contexts are kept on a stack shared by all parsing, so tests check that it is
 * empty again after success as well as after an exception. Standard output is captured around
 * failing input, and each capture has to be ended before the next begins.
 */
#include "xml/Document.h"

#include "XmlTestUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using XmlTest::errorTextIs;

// name[attr=value ...]"value"{children}: everything a reader can see.
std::wstring dump(XML::Element* e)
{
    std::wstring out = e->Name();
    // The attribute array offers no iteration; the trees below use these.
    for (const wchar_t* n : {L"a", L"b", L"c", L"id", L"x"}) {
        // Asking first keeps an attribute that is absent apart from one that is empty. Any name
        // outside the list is left out of the dump, such as xml:id or texture.
        if (e->Attribs().hasAttrib(n))
            out += std::wstring(L"[") + n + L"=" + (*e)[n] + L"]";
    }
    // An empty value is left out, so an element without text and one whose text came to nothing
    // look alike.
    if (!e->Value().empty())
        out += L"\"" + e->Value() + L"\"";
    if (e->Children().count() > 0) {
        out += L"{";
        // Children follow in document order with one space between them, each dumped by the same
        // rule: a root with two children reads r{x y}.
        for (unsigned i = 0; i < e->Children().count(); ++i)
            out += (i ? L" " : L"") + dump(e->Children().Get(i));
        out += L"}";
    }
    return out;
}

// The Document is a temporary and gone on return. The root stays usable because elements outlive
// their document, which a test below checks.
XML::Element* parse(const std::string& bytes)
{
    std::istringstream in(bytes);
    return XML::Document(in).root;
}

// The text of the Error a document raises, with the parser's diagnostics
// swallowed; empty when it parses.
std::string failure(const std::string& bytes, std::string* diagnostics = nullptr)
{
    // The capture is ended after the try block, so both outcomes pass through it. Only Error is
    // caught here; any other exception goes on to the test and fails it.
    testing::internal::CaptureStdout();
    std::string text;
    try {
        parse(bytes);
    } catch (const Error& e) {
        text = e.what();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    if (diagnostics)
        *diagnostics = out;
    return text;
}

const std::string Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string NoDecl = "File doesn't have an XML declaration at the beginning";

// The expected tree is in the notation of dump.
struct TreeCase {
    std::string input;
    std::wstring tree;
};

// gtest prints a failing parameter with this operator; the input alone is enough to recognise the
// case.
std::ostream& operator<<(std::ostream& os, const TreeCase& c)
{
    return os << '"' << c.input << '"';
}

class DocumentTree : public testing::TestWithParam<TreeCase> {};

// The second check matters to later tests too: a context left behind here would appear in their
// error texts.
TEST_P(DocumentTree, ReadsTheTree)
{
    EXPECT_EQ(dump(parse(GetParam().input)), GetParam().tree);
    EXPECT_TRUE(XmlTest::contextStackEmpty());
}

// White space before each run of text is dropped and white space after it kept: "t1 " and "t2"
// with its line end join to one value around the child c. A CDATA section keeps its blanks. A
// repeated attribute takes the last value, and the root counts as closed even without the final
// ">".
INSTANTIATE_TEST_SUITE_P(Table, DocumentTree, testing::Values(
    TreeCase{Decl + "<r />", L"r"},
    TreeCase{Decl + "<r a=\"1\" b=\"x&lt;y\"></r>", L"r[a=1][b=x<y]"},
    TreeCase{Decl + "<r a=\"1\" a=\"2\" />", L"r[a=2]"},
    TreeCase{Decl + "<r>\n  t1 <c /> t2\n</r>", L"r\"t1 t2\n\"{c}"},
    TreeCase{Decl + "<r><c><![CDATA[ x<y ]]></c>z</r>", L"r\"z\"{c\" x<y \"}"},
    TreeCase{Decl + "<r><x a=\"1\" /><y /><x a=\"2\"><x a=\"3\" /></x></r>", L"r{x[a=1] y x[a=2]{x[a=3]}}"},
    TreeCase{"<?xml ?><r />", L"r"},
    TreeCase{Decl + "<r>\xC3\xA9\xE2\x82\xAC</r>", L"r\"\u00E9\u20AC\""},
    TreeCase{Decl + "<r xml:id=\" k1 \" />", L"r"},
    // Nothing after the root's end is read.
    TreeCase{Decl + "<r /><!-- after --> junk </s>", L"r"},
    TreeCase{Decl + "<r></r", L"r"}));

// Instead of null, a failed look-up gives one shared empty element, which answers further look-ups
// in the same way. Callers can chain several steps and test only the end; here neither an x nor a
// fourth y exists.
TEST(Document, LookupsOfMissingElementsEndInTheEmptyElement)
{
    XML::Element* root = parse(Decl + "<r><y /></r>");
    XML::Element* deep = root->Children(L"x").Get(0)->Children(L"y").Get(3);
    EXPECT_EQ(deep, XML::FakeElement::GetFake());
    EXPECT_EQ(deep->Value(), L"");
    EXPECT_EQ(deep->Name(), L"");
    EXPECT_EQ((*deep)[L"texture"], L"");
    EXPECT_EQ(deep->Attribs().Float(L"f", 2.5f), 2.5f);
    EXPECT_EQ(deep->Children().count(), 0u);
    EXPECT_EQ(&deep->Children(L"z"), &deep->Children());
}

// Asking twice for the same name gives the same array object, not a fresh copy. It holds pointers
// to the very elements of the full list, so skipping y leaves the two x in their order, and an
// index past the end gives the empty element.
TEST(Document, ChildrenByNameAreOneViewInDocumentOrder)
{
    XML::Element* root = parse(Decl + "<r><x a=\"1\" /><y /><x a=\"2\" /></r>");
    XML::ElementArray& xs = root->Children(L"x");
    EXPECT_EQ(&root->Children(L"x"), &xs);
    ASSERT_EQ(xs.count(), 2u);
    EXPECT_EQ((*xs.Get(0))[L"a"], L"1");
    EXPECT_EQ((*xs.Get(1))[L"a"], L"2");
    EXPECT_EQ(xs.Get(0), root->Children().Get(0));
    EXPECT_EQ(xs.Get(2), XML::FakeElement::GetFake());
    EXPECT_EQ(root->Children(L"none").count(), 0u);
}

TEST(Document, ElementsOutliveTheirDocument)
{
    XML::Element* kept;
    {
        std::istringstream in(Decl + "<map><layer texture=\"grass.png\"><x /></layer></map>");
        XML::Document doc(in);
        // Only the pointer is kept; the document itself is destroyed at the closing brace before
        // the pointer is used.
        kept = doc.root->Children(L"layer").Get(0);
    }
    // Under the sanitizer build a freed tree would fail here.
    EXPECT_EQ(kept->Name(), L"layer");
    EXPECT_EQ((*kept)[L"texture"], L"grass.png");
    EXPECT_EQ(kept->Children().Get(0)->Name(), L"x");
}

// The arrays hold plain pointers. The copy-constructed and the assigned array are both destroyed
// at the inner brace, and the originals must still be readable after it.
TEST(Document, CopiesOfChildArraysNeverDeleteTheElements)
{
    XML::Element* root = parse(Decl + "<r><a /><b /></r>");
    {
        XML::ElementArray copy = root->Children();
        XML::ElementArray assigned;
        assigned = root->Children();
        EXPECT_EQ(copy.count(), 2u);
        EXPECT_EQ(assigned.Get(1), root->Children().Get(1));
    }
    EXPECT_EQ(root->Children().Get(0)->Name(), L"a");
    EXPECT_EQ(root->Children().Get(1)->Name(), L"b");
}

TEST(Document, ReadsAFileByName)
{
    TestSupport::TempDir dir;
    const std::string path = dir.write("data.xml", Decl + "<map id=\"m\"><c /></map>\n");
    XML::Document doc(path.c_str());
    EXPECT_EQ(dump(doc.root), L"map[id=m]{c}");
    EXPECT_TRUE(XmlTest::contextStackEmpty());
}

// A document read by name has the context "Parsing file" with its path, where one read from a
// stream has "Reading input stream".
TEST(Document, MissingFileNamesItself)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("absent.xml");
    try {
        XML::Document doc(path.c_str());
        FAIL() << "parsed a missing file";
    } catch (const Error& e) {
        EXPECT_TRUE(errorTextIs(e.what(), "Document.cpp", {"Parsing file " + path}, "Could not open file for reading"));
    }
    EXPECT_TRUE(XmlTest::contextStackEmpty());
}

// Opening a directory does not fail here, but no bytes can be read from it. The error is therefore
// the missing declaration and not the failure to open.
TEST(Document, ADirectoryIsABrokenFileNotACrash)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("data.xml");
    ASSERT_TRUE(std::filesystem::create_directory(path));
    try {
        XML::Document doc(path.c_str());
        FAIL() << "parsed a directory";
    } catch (const Error& e) {
        EXPECT_TRUE(errorTextIs(e.what(), "Document.cpp", {"Parsing file " + path}, NoDecl));
    }
    EXPECT_TRUE(XmlTest::contextStackEmpty());
}

TEST(Document, ErrorsInAFileCarryTheFilesContext)
{
    TestSupport::TempDir dir;
    // Comments are not part of the accepted dialect, so this one raises an error two elements
    // deep.
    const std::string path = dir.write("bad.xml", Decl + "<map><a><!-- no --></a></map>");
    testing::internal::CaptureStdout();
    try {
        XML::Document doc(path.c_str());
        // The capture is ended before FAIL, which returns from the test at once and would
        // otherwise leave standard output captured.
        testing::internal::GetCapturedStdout();
        FAIL() << "parsed a broken file";
    } catch (const Error& e) {
        testing::internal::GetCapturedStdout();
        // Contexts run from the outermost to the innermost: the file, then map, then a.
        EXPECT_TRUE(errorTextIs(e.what(), "Element.cpp",
            {"Parsing file " + path, "Parsing element map", "Parsing element a"}, "Unexpected token"));
    }
    EXPECT_TRUE(XmlTest::contextStackEmpty());
}

// The elements are those open when the error is raised, outermost first. The diagnostics are what
// the parser prints besides throwing, compared exactly, and empty when it prints nothing.
struct ErrorCase {
    std::string input;
    std::string file;
    std::vector<std::string> elements;
    std::string message;
    std::string diagnostics;
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c)
{
    return os << '"' << c.input << '"';
}

class DocumentError : public testing::TestWithParam<ErrorCase> {};

// Rebuilds the whole context chain from the case: the stream comes first, then one entry for each
// open element. An error found before the root opens has the stream alone.
TEST_P(DocumentError, RaisesTheErrorUnderEveryOpenElement)
{
    const ErrorCase& c = GetParam();
    std::string diagnostics;
    const std::string text = failure(c.input, &diagnostics);
    std::vector<std::string> contexts = {"Reading input stream"};
    for (const std::string& e : c.elements)
        contexts.push_back("Parsing element " + e);
    EXPECT_TRUE(errorTextIs(text, c.file, contexts, c.message));
    EXPECT_EQ(diagnostics, c.diagnostics);
    EXPECT_TRUE(XmlTest::contextStackEmpty());
}

const std::string NoRoot = "No Root element found!";

// The declaration must be the very first bytes, so even a byte order mark is refused. An empty
// element needs a space before its slash: "<a/>" is read as the name "a/", and as that element
// never opens, only r is in the context. A space inside a closing tag and single quotes around a
// value are errors as well.
INSTANTIATE_TEST_SUITE_P(Table, DocumentError, testing::Values(
    ErrorCase{"", "Document.cpp", {}, NoDecl, ""},
    ErrorCase{"<r />", "Document.cpp", {}, NoDecl, ""},
    ErrorCase{"\xEF\xBB\xBF" + Decl + "<r />", "Document.cpp", {}, NoDecl, ""},
    ErrorCase{"<!-- c -->" + Decl + "<r />", "Document.cpp", {}, NoDecl, ""},
    ErrorCase{"<?other?>" + Decl + "<r />", "Document.cpp", {}, NoDecl, ""},
    ErrorCase{Decl, "Document.cpp", {}, NoRoot, ""},
    ErrorCase{Decl + "<!-- c --><r />", "Document.cpp", {}, NoRoot, ""},
    ErrorCase{Decl + "<?pi x?><r />", "Document.cpp", {}, NoRoot, ""},
    ErrorCase{Decl + "text<r />", "Document.cpp", {}, NoRoot, ""},
    ErrorCase{Decl + "</r>", "Document.cpp", {}, NoRoot, "closing r even though no element is open\n"},
    ErrorCase{Decl + "<r><!-- c --></r>", "Element.cpp", {"r"}, "Unexpected token", ""},
    ErrorCase{Decl + "<r><a><b><?pi?></b></a></r>", "Element.cpp", {"r", "a", "b"}, "Unexpected token", ""},
    ErrorCase{Decl + "<r><?xml version=\"1.0\"?></r>", "Element.cpp", {"r"}, "Unexpected token", ""},
    ErrorCase{Decl + "<r><a>", "Element.cpp", {"r", "a"}, "Premature file end", ""},
    ErrorCase{Decl + "<r><a x=\"1\"", "Element.cpp", {"r", "a"}, "XML Error", "unknown thingy in element a\n"},
    // The target runs to the first white space: this one is "xml?><r".
    ErrorCase{"<?xml?><r />", "Document.cpp", {}, NoDecl, ""},
    ErrorCase{Decl + "<r><a x=\"1", "Element.cpp", {"r", "a"}, "Premature file end", ""},
    ErrorCase{Decl + "<r", "Element.cpp", {"r"}, "Premature file end", ""},
    ErrorCase{Decl + "<r><a /></b></r>", "Element.cpp", {"r"}, "XML Error", "closing b even though it should be r\n"},
    ErrorCase{Decl + "<r><a x='1' /></r>", "Element.cpp", {"r", "a"}, "XML Error", "Value does not start correctly"},
    ErrorCase{Decl + "<r><a/></r>", "Element.cpp", {"r"}, "XML Error", "element name not a vaid xml element name\n"},
    ErrorCase{Decl + "<r><a 1 /></r>", "Element.cpp", {"r", "a"}, "XML Error", "unknown thingy in element a\n"},
    ErrorCase{Decl + "<r><a /x></r>", "Element.cpp", {"r", "a"}, "XML Error", "Should have > after / to end empty element\n"},
    ErrorCase{Decl + "<r></r >", "Element.cpp", {"r"}, "XML Error", "name after </ not a valid xml element name\n"},
    ErrorCase{Decl + "<r xml:id=\"1\"></r>", "Element.cpp", {"r"}, "XML Error",
        "XML ID has to be NCName (ascii letter or _ , possibly followed by letter, _ or number)"},
    // A quote decoded from a reference ends the value; the rest is not an
    // attribute.
    ErrorCase{Decl + "<r a=\"x&quot;y\" />", "Element.cpp", {"r"}, "XML Error", "Not an attribute name"},
    ErrorCase{Decl + "<r><\xC3\xA9 /></r>", "Element.cpp", {"r"}, "XML Error", "element name not a vaid xml element name\n"}));

// Puts inner inside the deepest element: nested(2, "x") gives the declaration and then
// <e><e>x</e></e>.
std::string nested(unsigned depth, const std::string& inner = "")
{
    std::string s = Decl;
    for (unsigned i = 0; i < depth; ++i)
        s += "<e>";
    s += inner;
    for (unsigned i = 0; i < depth; ++i)
        s += "</e>";
    return s;
}

// The root counts as level 1, so the walk starts at 1 and must end at exactly MaxDepth. Checking
// the text at the bottom shows that the last permitted level is read in full.
TEST(Document, NestingUpToTheLimitParses)
{
    XML::Element* e = parse(nested(XML::ConcreteElement::MaxDepth, "deep"));
    unsigned depth = 1;
    while (e->Children().count() == 1) {
        e = e->Children().Get(0);
        ++depth;
    }
    EXPECT_EQ(depth, XML::ConcreteElement::MaxDepth);
    EXPECT_EQ(e->Value(), L"deep");
}

// The first depth is one past the limit and shows where it lies. The second is deep enough to
// overflow the stack if the parser went on recursing before it refused.
TEST(Document, DeeperNestingIsRefusedWithoutExhaustingTheStack)
{
    for (unsigned depth : {XML::ConcreteElement::MaxDepth + 1, 100000u}) {
        const std::string text = failure(nested(depth));
        std::vector<std::string> contexts = {"Reading input stream"};
        // The error comes before the element beyond the limit adds its own context, so there are
        // MaxDepth entries and not one more.
        contexts.insert(contexts.end(), XML::ConcreteElement::MaxDepth, "Parsing element e");
        EXPECT_TRUE(errorTextIs(text, "Element.cpp", contexts, "Elements nested more than 256 levels deep"))
            << "depth " << depth;
        EXPECT_TRUE(XmlTest::contextStackEmpty());
    }
}

// A document that uses every construct of the dialect.
const std::string Rich = Decl +
    "<map id=\"m1\" xml:id=\"map_1\">\n"
    "  <description name=\"Valley &amp; Hills\" size=\"1024\">Green \xC3\xA9t\xC3\xA9</description>\n"
    "  <landscape heightmap=\"h.png\" scale=\"1.5 2 3\">\n"
    "    <layer a=\"&#65;&#x42;\"><texture src=\"grass.png\" /></layer>\n"
    "    <![CDATA[raw <text>]]>\n"
    "  </landscape>\n"
    "  <positions><pos object=\"tree.vtlm\" position=\"1 2 3\" /><pos object=\"hut.vtlm\" /></positions>\n"
    "</map>\n";

// Hands out one byte per refill, as a pipe might: every character, the
// multi-byte ones included, straddles a buffer boundary.
class TrickleBuffer : public std::streambuf {
public:
    explicit TrickleBuffer(const std::string& bytes) : data(bytes) {}

protected:
    // The stream calls this whenever its one-byte buffer is used up. to_int_type keeps a byte such
    // as 0xFF from being taken for the end of the data, and the buffer offers no way back to
    // earlier bytes, so a parser that relies on stepping back would fail here.
    int_type underflow() override
    {
        if (at >= data.size())
            return traits_type::eof();
        current = data[at++];
        setg(&current, &current, &current + 1);
        return traits_type::to_int_type(current);
    }

private:
    std::string data;
    std::size_t at = 0;
    char current = 0;
};

// The input has 3000 elements with characters of two, three and four bytes, far more than a small
// stream buffer holds. The same bytes are read from a string, one at a time and from a file, and
// have to give equal dumps.
TEST(Document, ReadsTheSameTreeWhateverTheStreamsBuffering)
{
    std::string big = Decl + "<r>";
    for (int i = 0; i < 3000; ++i)
        big += "<e a=\"\xC3\xA9&amp;" + std::to_string(i) + "\">\xE2\x82\xAC\xF0\x9F\x98\x80 x</e>";
    big += "</r>";
    const std::wstring expected = dump(parse(big));
    // Comparing the dumps only shows that they agree; the count makes sure that the tree they
    // agree on is complete.
    EXPECT_EQ(parse(big)->Children().count(), 3000u);

    TrickleBuffer trickle(big);
    std::istream in(&trickle);
    EXPECT_EQ(dump(XML::Document(in).root), expected);

    TestSupport::TempDir dir;
    const std::string path = dir.write("big.xml", big);
    EXPECT_EQ(dump(XML::Document(path.c_str()).root), expected);
}

// Tries each prefix of the rich document, from no bytes to all but the last. A prefix has to fail
// until the root's closing name is complete, and from then on it must give the full tree.
TEST(Document, EveryTruncationFailsCleanlyUntilTheRootIsClosed)
{
    const std::wstring full = dump(parse(Rich));
    // "</map" closes the root even without its '>'.
    const std::size_t closed = Rich.rfind("</map>") + 5;
    // As n is a length, the first prefix that parses ends in "</map" and the second in "</map>";
    // the line end after it is the only byte never included.
    for (std::size_t n = 0; n < Rich.size(); ++n) {
        const std::string prefix = Rich.substr(0, n);
        testing::internal::CaptureStdout();
        try {
            XML::Element* root = parse(prefix);
            // Captured output is taken back before the checks, so that their failure messages
            // reach the terminal.
            testing::internal::GetCapturedStdout();
            EXPECT_GE(n, closed) << "a prefix of " << n << " bytes parsed";
            EXPECT_EQ(dump(root), full);
        } catch (const Error& e) {
            testing::internal::GetCapturedStdout();
            EXPECT_LT(n, closed) << "a prefix of " << n << " bytes failed:\n" << e.what();
        }
        ASSERT_TRUE(XmlTest::contextStackEmpty()) << n;
    }
}

// Damaged input may parse or raise Error; any other exception, a crash or a leftover context fails
// the test.
TEST(Document, CorruptedDocumentsRaiseErrorsOrParse)
{
    // The seed is fixed and the standard defines the engine's sequence, so a failing case number
    // means the same bytes on each run. Plain remainders are used because the results of the
    // library's distributions may differ between implementations.
    std::mt19937 random(20261218);
    unsigned failures = 0, parsed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string bytes = Rich;
        // One to four changes, each at a random place; a later one may hit the same byte again.
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            const std::size_t at = random() % bytes.size();
            // Three kinds of damage: any byte at all, a character that has a meaning in markup, or
            // a single flipped bit. The 14 has to match the number of characters in the literal.
            switch (random() % 3) {
            case 0: bytes[at] = static_cast<char>(random() % 256); break;
            case 1: bytes[at] = "<>/=\"&;!?-[] \n"[random() % 14]; break;
            default: bytes[at] ^= static_cast<char>(1u << (random() % 8)); break;
            }
        }
        // About half the documents are also cut off, to any length from empty to full. Adding 1
        // lets the full length occur.
        if (random() % 2)
            bytes.resize(random() % (bytes.size() + 1));
        testing::internal::CaptureStdout();
        try {
            XML::Element* root = parse(bytes);
            ASSERT_NE(root, nullptr);
            // The result is not used; walking the tree touches each element, so a broken pointer
            // shows itself here.
            dump(root);
            ++parsed;
        } catch (const Error&) {
            ++failures;
        }
        // Both outcomes arrive here, so the capture ends exactly once for each case.
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(XmlTest::contextStackEmpty()) << "case " << i;
    }
    // Both outcomes occur, so the corruption neither always nor never hits.
    EXPECT_GT(failures, 0u);
    // If no damaged document parsed, the checks on the tree would never have run.
    EXPECT_GT(parsed, 0u);
}

} // namespace
