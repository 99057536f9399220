#include "xml/Document.h"

#include "core/Error.h"

#include <fstream>
#include <vector>

namespace XML {

namespace {

// Every tree read stays alive, and reachable, until the process ends:
// readers keep element pointers long after their Document is gone. The list
// itself is never destroyed, so no exit-time destructor can pull a tree
// from under a late user.
void keepForever(Element* root)
{
    static std::vector<Element*>* const roots = new std::vector<Element*>;
    roots->push_back(root);
}

} // namespace

Document::Document(const char* fileName)
{
    ScopedErrorPrefix context("Parsing file %s", fileName);
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open())
        throw VT_ERROR("Could not open file for reading");
    Parser p(file);
    Load(p);
}

Document::Document(std::istream& in)
{
    ScopedErrorPrefix context("Reading input stream");
    Parser p(in);
    Load(p);
}

void Document::Load(Parser& p)
{
    if (p.GetNextNode() != NodeXmlDeclaration)
        throw VT_ERROR("File doesn't have an XML declaration at the beginning");
    if (p.GetNextNode() != NodeStartElement)
        throw VT_ERROR("No Root element found!");
    ConcreteElement* element = new ConcreteElement(p);
    keepForever(element);
    root = element;
}

} // namespace XML
