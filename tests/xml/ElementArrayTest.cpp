/*
 * Checks which XML::ElementArray objects free their elements: an array filled through add owns
 * them, one filled by init or by copying is a view of another array's pointers, and a move passes
 * ownership on. The elements come from element(), which parses a short literal, and pointer
 * comparisons show that views share elements instead of cloning them. The fake element that Get
 * hands out past the end is tested too, along with an element read without any array.
 */
#include "xml/Element.h"
#include "xml/ElementArray.h"
#include "xml/Parser.h"

#include "XmlTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

namespace {

// A single element read from its own start tag, owned by the caller.
XML::Element* element(const std::string& bytes)
{
    std::istringstream in(bytes);
    XML::Parser p(in);
    EXPECT_EQ(p.GetNextNode(), XML::NodeStartElement);
    // Both in and p die on return, so whatever the element reports later has to be read during
    // construction.
    return new XML::ConcreteElement(p);
}

TEST(ElementArray, GetPastTheEndIsTheSharedEmptyElement)
{
    XML::ElementArray a;
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.Get(0), XML::FakeElement::GetFake());
    a.add(element("<x />"));
    EXPECT_EQ(a.Get(0)->Name(), L"x");
    EXPECT_EQ(a.Get(a.count()), XML::FakeElement::GetFake());
    // The largest unsigned index: a bounds test written as index + 1 would wrap to 0 and let it
    // through.
    EXPECT_EQ(a.Get(~0u), XML::FakeElement::GetFake());
}

TEST(ElementArray, InitFiltersByNameAsAView)
{
    XML::ElementArray owner;
    owner.add(element("<x a=\"1\" />"));
    owner.add(element("<y />"));
    owner.add(element("<x a=\"2\" />"));
    {
        XML::ElementArray view;
        view.init(&owner, L"x");
        ASSERT_EQ(view.count(), 2u);
        EXPECT_EQ(view.Get(0), owner.Get(0));
        // The y element at owner index 1 is skipped, so view index 1 maps to owner index 2.
        EXPECT_EQ(view.Get(1), owner.Get(2));
    }
    // The view deleted nothing (the sanitizer build checks the reads).
    EXPECT_EQ(owner.Get(2)->Attribs()[L"a"], L"2");
}

TEST(ElementArray, InitOnAFilledArrayIsRefused)
{
    XML::ElementArray owner;
    owner.add(element("<x />"));
    XML::ElementArray view;
    view.init(&owner, L"x");
    try {
        view.init(&owner, L"x");
        FAIL() << "init twice";
    } catch (const Error& e) {
        EXPECT_TRUE(XmlTest::errorTextIs(e.what(), "ElementArray.cpp", {}, "Yeah, I know this sucks, but you're wrong here"));
    }
    EXPECT_EQ(view.count(), 1u);
}

TEST(ElementArray, CopiesAreViewsAndMovesHandOwnershipOn)
{
    XML::Element* e = element("<x />");
    XML::ElementArray owner;
    owner.add(e);
    {
        XML::ElementArray copy(owner);
        XML::ElementArray assigned;
        assigned.add(element("<y />")); // freed by the assignment
        assigned = owner;
        assigned = assigned;
        EXPECT_EQ(copy.Get(0), e);
        EXPECT_EQ(assigned.Get(0), e);
        // One entry, not two: assignment replaced y, and self-assignment neither emptied nor
        // doubled the list.
        EXPECT_EQ(assigned.count(), 1u);
    }
    EXPECT_EQ(e->Name(), L"x");

    XML::ElementArray moved(std::move(owner));
    EXPECT_EQ(moved.Get(0), e);
    XML::ElementArray target;
    target = std::move(moved);
    EXPECT_EQ(target.Get(0), e);
    // Exactly one owner remains: the leak checker and the double-free check
    // of the sanitizer build hold it to that.
}

TEST(FakeElement, IsOneEmptyElement)
{
    XML::FakeElement* fake = XML::FakeElement::GetFake();
    EXPECT_EQ(fake, XML::FakeElement::GetFake());
    EXPECT_EQ(fake->Name(), L"");
    EXPECT_EQ(fake->Value(), L"");
    EXPECT_FALSE(fake->Attribs().hasAttrib(L"x"));
    EXPECT_EQ(fake->Children().count(), 0u);
    EXPECT_EQ(&fake->Children(L"x"), &fake->Children());
    // Get on the empty child list leads back to the fake itself, so chained lookups meet no null
    // pointer.
    EXPECT_EQ(fake->Children().Get(0), fake);
}

TEST(ConcreteElement, ReadsAnElementOnItsOwn)
{
    std::unique_ptr<XML::Element> e(element("<e a=\"1\">t<c />u</e>"));
    EXPECT_EQ(e->Name(), L"e");
    EXPECT_EQ((*e)[L"a"], L"1");
    // The text on both sides of c is joined: t before it, u after it.
    EXPECT_EQ(e->Value(), L"tu");
    EXPECT_EQ(e->Children().Get(0)->Name(), L"c");
}

} // namespace
