/*
 * Builds the element tree by recursive descent over one shared parser. Constructing an element
 * consumes its attributes, then its text and children, up to its own end tag; each child does the
 * same before its parent reads on. Unexpected nodes, parser errors and early end of input throw,
 * and the children read so far are freed as the constructors unwind. Look-ups by name are served
 * later from cached views.
 */
#include "xml/Element.h"

#include "core/Error.h"
#include "os/Text.h"
#include "xml/Parser.h"

#include <memory>
#include <string>

namespace XML {

Element::~Element() = default;

// The name must be copied before the first attribute is read, since the parser reports attribute
// names through the same p.name.
ConcreteElement::ConcreteElement(Parser& p) : name(p.name)
{
    ScopedErrorPrefix context("Parsing element %s", OS::UTF8FromWide(name).c_str());
    readAttributes(p);
}

ConcreteElement::~ConcreteElement() = default;

void ConcreteElement::readAttributes(Parser& p)
{
    int type;
    while ((type = p.GetNextNode()) == NodeAttribute)
        attributes.set(p.name, p.value);
    switch (type) {
    // The element ended with its start tag, so text and children stay empty.
    case NodeEndElement:
        return;
    case NodeStartTagEnd:
        readContent(p);
        return;
    case NodeError:
        throw VT_ERROR("XML Error");
    case NodeEndOfInput:
        throw VT_ERROR("Premature file end");
    default:
        throw VT_ERROR("Unexpected token");
    }
}

void ConcreteElement::readContent(Parser& p)
{
    for (;;) {
        switch (p.GetNextNode()) {
        case NodeStartElement:
            // The parser counts this child among the open elements already.
            if (p.openElements.size() > MaxDepth)
                throw VT_ERROR("Elements nested more than ", std::to_string(MaxDepth), " levels deep");
        {
            // The pointer is released only once the list holds the child; if add throws, the child
            // is still freed here.
            std::unique_ptr<ConcreteElement> child(new ConcreteElement(p));
            children.add(child.get());
            child.release();
            break;
        }
        case NodeText:
            // Text around children is joined: x, a child, then y gives "xy".
            value += p.value;
            break;
        case NodeEndElement:
            return;
        case NodeError:
            throw VT_ERROR("XML Error");
        case NodeEndOfInput:
            throw VT_ERROR("Premature file end");
        default:
            throw VT_ERROR("Unexpected token");
        }
    }
}

ElementArray& ConcreteElement::Children(const std::wstring& childName)
{
    auto it = filtered.find(childName);
    if (it == filtered.end()) {
        // The view is filled once, which suffices because children are added only during
        // construction. Map entries do not move, so references handed out earlier survive new
        // names.
        it = filtered.emplace(childName, ElementArray()).first;
        it->second.init(&children, childName);
    }
    return it->second;
}

FakeElement* FakeElement::GetFake()
{
    static FakeElement fake;
    return &fake;
}

const std::wstring& FakeElement::Name() const
{
    static const std::wstring* const empty = new std::wstring;
    return *empty;
}

const std::wstring& FakeElement::Value() const
{
    return Name();
}

} // namespace XML
