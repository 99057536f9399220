/*
 * Holds element pointers with a single flag that says whether this array must delete them. Adding
 * an element sets the flag, filling by name or copying clears it, and moving carries it along.
 * Views keep bare pointers, so they must not be used once the owning array has released its
 * elements.
 */
#include "xml/ElementArray.h"

#include "core/Error.h"
#include "core/hash.h"
#include "xml/Element.h"

#include <utility>

namespace XML {

ElementArray::ElementArray(const ElementArray& other) : elements(other.elements), owns(false) {}

ElementArray& ElementArray::operator=(const ElementArray& other)
{
    if (this != &other) {
        // Copied before the release, so a failed allocation leaves this array unchanged.
        std::vector<Element*> copy = other.elements;
        release();
        elements = std::move(copy);
        owns = false;
    }
    return *this;
}

ElementArray::ElementArray(ElementArray&& other) noexcept
    : elements(std::move(other.elements)), owns(other.owns)
{
    // The source must give up both list and flag, or two arrays would delete the same elements.
    other.elements.clear();
    other.owns = false;
}

ElementArray& ElementArray::operator=(ElementArray&& other) noexcept
{
    if (this != &other) {
        release();
        elements = std::move(other.elements);
        owns = other.owns;
        other.elements.clear();
        other.owns = false;
    }
    return *this;
}

ElementArray::~ElementArray()
{
    release();
}

void ElementArray::release()
{
    if (owns) {
        for (Element* e : elements)
            delete_item(e);
    }
    elements.clear();
}

Element* ElementArray::Get(unsigned i) const
{
    if (i >= elements.size())
        return FakeElement::GetFake();
    return elements[i];
}

void ElementArray::add(Element* e)
{
    // The flag covers the whole list, so add belongs on an empty or owning array, not on a view.
    owns = true;
    elements.push_back(e);
}

void ElementArray::init(ElementArray* source, const std::wstring& name)
{
    // Filling a used array would clear the flag and leave elements it owned with nobody to delete
    // them.
    if (!elements.empty())
        throw VT_ERROR("Yeah, I know this sucks, but you're wrong here");
    owns = false;
    for (Element* e : source->elements) {
        if (e->Name() == name)
            elements.push_back(e);
    }
}

} // namespace XML
