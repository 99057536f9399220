// The element tree of a document. Look-ups never fail: a missing child is
// the shared empty element, so chains of look-ups end in the caller's
// default instead of a null pointer.
#pragma once

#include "xml/AttributeArray.h"
#include "xml/ElementArray.h"

#include <map>
#include <string>

namespace XML {

class Parser;

class Element {
public:
    virtual const std::wstring& Name() const = 0;
    virtual const AttributeArray& Attribs() const = 0;
    // All child elements in document order.
    virtual ElementArray& Children() = 0;
    // The children with that name, in document order.
    virtual ElementArray& Children(const std::wstring& name) = 0;
    // The element's text: all its text pieces joined.
    virtual const std::wstring& Value() const = 0;
    virtual ~Element();

    // The attribute's text, or an empty string.
    const std::wstring& operator[](const std::wstring& name) const { return Attribs()[name]; }
};

// An element read from a document.
class ConcreteElement : public Element {
public:
    // Reads the element whose start tag the parser has just returned, and
    // all its descendants.
    explicit ConcreteElement(Parser& p);
    ~ConcreteElement() override;
    ConcreteElement(const ConcreteElement&) = delete;
    ConcreteElement& operator=(const ConcreteElement&) = delete;

    const std::wstring& Name() const override { return name; }
    const AttributeArray& Attribs() const override { return attributes; }
    ElementArray& Children() override { return children; }
    ElementArray& Children(const std::wstring& childName) override;
    const std::wstring& Value() const override { return value; }

    // Deeper nesting is refused, so a hostile file cannot exhaust the stack.
    static constexpr unsigned MaxDepth = 256;

private:
    void readAttributes(Parser& p);
    void readContent(Parser& p);

    std::wstring name;
    std::wstring value;
    // Views of the children by name, built at the first request.
    std::map<std::wstring, ElementArray> filtered;
    AttributeArray attributes;
    ElementArray children;
};

// The shared empty element: no name, text, attributes or children.
class FakeElement : public Element {
public:
    static FakeElement* GetFake();

    const std::wstring& Name() const override;
    const AttributeArray& Attribs() const override { return attributes; }
    ElementArray& Children() override { return children; }
    ElementArray& Children(const std::wstring&) override { return children; }
    const std::wstring& Value() const override;

private:
    FakeElement() = default;

    AttributeArray attributes;
    ElementArray children;
};

} // namespace XML
