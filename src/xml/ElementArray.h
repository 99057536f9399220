// An ordered list of elements: either the owning list of an element's
// children, or a view of some of them.
#pragma once

#include <string>
#include <vector>

namespace XML {

class Element;

class ElementArray {
public:
    ElementArray() = default;
    // A copy is a view of the same elements and never owns them; only a
    // move hands ownership on.
    ElementArray(const ElementArray& other);
    ElementArray& operator=(const ElementArray& other);
    ElementArray(ElementArray&& other) noexcept;
    ElementArray& operator=(ElementArray&& other) noexcept;
    ~ElementArray();

    unsigned count() const { return static_cast<unsigned>(elements.size()); }
    // Element i, or the shared empty element past the end; never null.
    Element* Get(unsigned i) const;
    // Appends and takes ownership.
    void add(Element* e);
    // Fills an empty array with the elements of source named name, in
    // order, as a view.
    void init(ElementArray* source, const std::wstring& name);

private:
    void release();

    std::vector<Element*> elements;
    bool owns = false;
};

} // namespace XML
