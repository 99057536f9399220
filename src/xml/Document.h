// Reads a content file into an element tree in one go. The tree is never
// freed: element pointers stay valid for the rest of the process, also after
// the Document object itself is gone.
#pragma once

#include "xml/Element.h"
#include "xml/Parser.h"

#include <istream>

namespace XML {

class Document {
public:
    explicit Document(const char* fileName);
    explicit Document(std::istream& in);

    void Load(Parser& p);

    Element* root = nullptr;
};

} // namespace XML
