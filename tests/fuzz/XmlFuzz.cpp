// An XML document: every content file the game reads starts here.
#include <exception>
#include <sstream>

#include "FuzzTarget.h"
#include "xml/Document.h"
#include "xml/Element.h"

namespace {

// Walks the tree as readers do: names, attributes, values, children.
unsigned visit(XML::Element* e, unsigned depth)
{
    unsigned n = 1;
    n += unsigned(e->Name().size() + e->Value().size());
    if (depth < 64)
        for (unsigned i = 0; i < e->Children().count(); ++i)
            n += visit(e->Children().Get(i), depth + 1);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(Fuzz::bytes(data, size));
    try {
        XML::Document doc(in);
        if (doc.root)
            visit(doc.root, 0);
    } catch (const std::exception&) {
    }
    return 0;
}
