// Reading a map-sized document into a tree and deleting it, next to expat scanning the same
// bytes with empty handlers.
#include "xml/Document.h"
#include "xml/Parser.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>

namespace {

// A map's data.xml grown to about a megabyte: description, landscape
// layers, a long list of placed objects and track pieces.
const std::string& mapDocument()
{
    // Built on the first call only and then shared, so the three benchmarks read identical bytes.
    static const std::string doc = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map id=\"benchmark_valley\" version=\"2\">\n";
        // The &amp; in the name gives the readers an entity reference to decode.
        s += "  <description name=\"Benchmark Valley &amp; Hills\" author=\"Vortelia\">\n"
             "    <title lang=\"en\">Benchmark valley</title>\n"
             "    <text lang=\"en\">A long valley with a river, two villages and a railway.</text>\n"
             "  </description>\n"
             "  <landscape heightmap=\"height.png\" terrainmap=\"terrain.png\" size=\"4096 300 4096\" mirror=\"yes\">\n";
        for (int i = 0; i < 8; ++i) {
            // Each layer takes 32 values, so layer 1 gets "32 63" and the eight together cover 0
            // to 255 without gaps.
            s += "    <layer colorrange=\"" + std::to_string(i * 32) + " " + std::to_string(i * 32 + 31) +
                 "\" effects=\"fur\">\n      <texture src=\"layer" + std::to_string(i) + ".png\" scale=\"0.125\" />\n    </layer>\n";
        }
        s += "  </landscape>\n  <skybox north=\"n.png\" south=\"s.png\" east=\"e.png\" west=\"w.png\" top=\"t.png\" />\n"
             "  <positions>\n";
        char line[512];
        // The size ends this loop, not a count: it stops after the line that brings the text to
        // 921,600 bytes or more.
        for (int i = 0; s.size() < 900 * 1024; ++i) {
            std::snprintf(line, sizeof line,
                "    <pos object=\"objects/house%d.vtlm\" position=\"%.3f %.3f %.3f\" rotation=\"0 %d 0\" "
                "scale=\"1.0\" collision=\"true\" />\n",
                i % 17, i * 1.25, 12.5 + (i % 7), -i * 0.75, i % 360);
            s += line;
        }
        s += "  </positions>\n  <track_data>\n";
        // Fills the rest up to 1 MiB with nested elements and text content, which the flat
        // position list above lacks. The closing tags come after, so the document ends slightly
        // larger than that.
        for (int i = 0; s.size() < 1024 * 1024; ++i) {
            std::snprintf(line, sizeof line,
                "    <track type=\"straight\" length=\"%d\">\n      <start x=\"%d\" y=\"0\" z=\"%d\" />\n"
                "      <note>piece %d of the main line</note>\n    </track>\n",
                10 + i % 50, i * 10, i * 3, i);
            s += line;
        }
        s += "  </track_data>\n</map>\n";
        return s;
    }();
    return doc;
}

// Reads a block of memory without copying it, as a file's buffer would.
class MemoryBuffer : public std::streambuf {
public:
    // Keeps pointers into the string, which must outlive the buffer and stay unchanged while it is
    // read.
    explicit MemoryBuffer(const std::string& bytes)
    {
        // setg takes non-const pointers; this class itself writes nothing through them.
        char* begin = const_cast<char*>(bytes.data());
        // The whole text becomes the read area at once. When it is used up, the inherited
        // underflow reports end of file, so no override is needed. Seeking is not supported
        // either, as the base class refuses it.
        setg(begin, begin, begin + bytes.size());
    }
};

void DocumentTree(benchmark::State& state)
{
    const std::string& doc = mapDocument();
    for (auto _ : state) {
        // Reading uses up the buffer, so each iteration needs a new one. It only sets pointers,
        // which costs next to nothing beside the parsing.
        MemoryBuffer buffer(doc);
        std::istream in(&buffer);
        XML::Document document(in);
        benchmark::DoNotOptimize(document.root);
        // Timed with the reading: the game deletes its map document once
        // loading ends, so the deletion is part of what a document costs.
        delete document.root;
    }
    // All three benchmarks count the same document bytes, so their rates can be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.size());
}
BENCHMARK(DocumentTree)->Unit(benchmark::kMillisecond);

void PullParser(benchmark::State& state)
{
    const std::string& doc = mapDocument();
    for (auto _ : state) {
        MemoryBuffer buffer(doc);
        std::istream in(&buffer);
        XML::Parser p(in);
        int nodes = 0;
        // Walks the nodes without building a tree, so the gap to DocumentTree shows what making
        // and deleting the tree costs. The end marker itself is not counted.
        while (p.GetNextNode() != XML::NodeEndOfInput)
            ++nodes;
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.size());
}
BENCHMARK(PullParser)->Unit(benchmark::kMillisecond);

// Empty, yet registered, so that expat still pays for a call at every element and run of text.
void XMLCALL startElement(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL endElement(void*, const XML_Char*) {}
void XMLCALL characters(void*, const XML_Char*, int) {}

void Expat(benchmark::State& state)
{
    const std::string& doc = mapDocument();
    for (auto _ : state) {
        // With a null encoding expat follows the document's own declaration. A parser that has
        // finished a document cannot take another without a reset, hence a new one each time.
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetElementHandler(p, startElement, endElement);
        XML_SetCharacterDataHandler(p, characters);
        // The final 1 tells expat that this single block is the whole document. The error code has
        // to be read before the parser is freed.
        if (XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) != XML_STATUS_OK)
            state.SkipWithError(XML_ErrorString(XML_GetErrorCode(p)));
        XML_ParserFree(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.size());
}
BENCHMARK(Expat)->Unit(benchmark::kMillisecond);

} // namespace
