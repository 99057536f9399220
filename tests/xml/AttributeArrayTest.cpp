/*
 * Pins down how attribute text turns into strings, numbers, vectors, booleans and enum indices,
 * and what a getter gives when the attribute is absent or its text does not fit. The tables feed
 * one text at a time through withText, which stores it under the name "v", and read it back with a
 * default unlike any expected number, so a fallback cannot pass for a parsed value. The locale
 * test at the end changes state of the whole process and puts it back through a scope object.
 */
#include "xml/AttributeArray.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <type_traits>

namespace {

XML::AttributeArray withText(const std::wstring& text)
{
    XML::AttributeArray a;
    a.set(L"v", text);
    return a;
}

// A name that differs only in case is simply absent, and the index operator answers an absent name
// with an empty string instead of an error.
TEST(AttributeArray, SetReplacesAndNamesAreCaseSensitive)
{
    XML::AttributeArray a;
    a.set(L"k", L"1");
    a.set(L"k", L"2");
    EXPECT_EQ(a[L"k"], L"2");
    EXPECT_TRUE(a.hasAttrib(L"k"));
    EXPECT_FALSE(a.hasAttrib(L"K"));
    EXPECT_EQ(a[L"K"], L"");
}

// Addresses are compared, not texts: given a named default, String returns a reference to it
// without copying. The caller must therefore keep the default alive for as long as the result is
// used.
TEST(AttributeArray, StringWithANamedDefaultReturnsThatVeryObject)
{
    XML::AttributeArray a;
    a.set(L"present", L"text");
    const std::wstring def = L"the default";
    EXPECT_EQ(&a.String(L"absent", def), &def);
    EXPECT_EQ(a.String(L"present", def), L"text");
}

TEST(AttributeArray, StringWithATemporaryDefaultOutlivesTheCall)
{
    XML::AttributeArray a;
    a.set(L"present", L"stored text");
    // The type of the result depends on the default. A literal makes a temporary string, so the
    // result is a value; a named constant string gives a reference. Both are checked at compile
    // time.
    static_assert(std::is_same_v<decltype(a.String(L"x", L"temporary")), std::wstring>);
    static_assert(std::is_same_v<decltype(a.String(L"x", std::declval<const std::wstring&>())), const std::wstring&>);
    // Bound past the end of the full expression: a reference to the
    // temporary default would dangle here (and the sanitizer build says so).
    const std::wstring& absent = a.String(L"absent", L"a default long enough for the heap");
    // The result is a value even when the attribute exists, since the return type is fixed before
    // the look-up. Binding it to a const reference extends its life to the end of the test.
    const std::wstring& present = a.String(L"present", L"another default long enough for the heap");
    EXPECT_EQ(absent, L"a default long enough for the heap");
    EXPECT_EQ(present, L"stored text");
}

struct IntCase {
    const wchar_t* text;
    int expected;
};

// Reading is decimal, skips leading white space and stops at the first character that does not
// fit: "0x10" gives 0, "3.9" gives 3, and "1.000" gives 1 because a point is not a grouping mark.
class AttributeInt : public testing::TestWithParam<IntCase> {};

TEST_P(AttributeInt, ReadsTheLeadingNumber)
{
    EXPECT_EQ(withText(GetParam().text).Int(L"v", 99), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AttributeInt, testing::Values(
    IntCase{L"42", 42}, IntCase{L"-5", -5}, IntCase{L"+8", 8}, IntCase{L"0x10", 0}, IntCase{L"12abc", 12},
    IntCase{L" 7", 7}, IntCase{L"\t\n-3 4", -3}, IntCase{L"3.9", 3}, IntCase{L"1,000", 1}, IntCase{L"1.000", 1}));

struct FloatCase {
    const wchar_t* text;
    float expected;
};

// Exponents count as part of the number, while a comma ends it: "2E-1x" gives 0.2 and "3,75" gives
// 3.
class AttributeFloat : public testing::TestWithParam<FloatCase> {};

TEST_P(AttributeFloat, ReadsTheLeadingNumber)
{
    EXPECT_FLOAT_EQ(withText(GetParam().text).Float(L"v", 99), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AttributeFloat, testing::Values(
    FloatCase{L"1.5", 1.5f}, FloatCase{L"-0.25", -0.25f}, FloatCase{L"12abc", 12}, FloatCase{L" 7", 7},
    FloatCase{L"1.5e2", 150}, FloatCase{L"2E-1x", 0.2f}, FloatCase{L".5", 0.5f}, FloatCase{L"3,75", 3},
    FloatCase{L"1.234,5", 1.234f}));

TEST(AttributeArray, AbsentNumbersGiveTheDefault)
{
    XML::AttributeArray a;
    EXPECT_EQ(a.Int(L"v", -17), -17);
    EXPECT_FLOAT_EQ(a.Float(L"v", 2.5f), 2.5f);
}

// Only x, y and z are listed, because w is the same for every text that is present.
struct VectorCase {
    const wchar_t* text;
    float x, y, z;
};

class AttributeVector : public testing::TestWithParam<VectorCase> {};

// Once the attribute exists, nothing of the default survives: components that cannot be read
// become 0 and w becomes 1. "1 2" gives z = 0 and not the default's 9.
TEST_P(AttributeVector, ReadsUpToThreeComponents)
{
    const Math::Vector v = withText(GetParam().text).Vector(L"v", Math::Vector(7, 8, 9, 5));
    EXPECT_FLOAT_EQ(v.x, GetParam().x);
    EXPECT_FLOAT_EQ(v.y, GetParam().y);
    EXPECT_FLOAT_EQ(v.z, GetParam().z);
    EXPECT_FLOAT_EQ(v.w, 1);
}

// Components are separated by white space only, and the first one that fails ends the reading.
// "1,2,3" gives 1, 0, 0, and "1 x 2" does not skip the x to reach the 2. A fourth number is
// ignored.
INSTANTIATE_TEST_SUITE_P(Table, AttributeVector, testing::Values(
    VectorCase{L"1 2 3", 1, 2, 3}, VectorCase{L"1 2", 1, 2, 0}, VectorCase{L"1,2,3", 1, 0, 0},
    VectorCase{L"  -1.5\t2e1\n.25 9", -1.5f, 20, 0.25f}, VectorCase{L"", 0, 0, 0}, VectorCase{L"x 1 2", 0, 0, 0},
    VectorCase{L"1 x 2", 1, 0, 0}, VectorCase{L"0.5 1.25 -2.75", 0.5f, 1.25f, -2.75f}));

// The counterpart to the table: with no attribute at all the default comes back whole, so w is 5
// here and not 1.
TEST(AttributeArray, AbsentVectorIsTheDefaultIncludingW)
{
    const Math::Vector v = XML::AttributeArray().Vector(L"v", Math::Vector(7, 8, 9, 5));
    EXPECT_EQ(v.x, 7);
    EXPECT_EQ(v.y, 8);
    EXPECT_EQ(v.z, 9);
    EXPECT_EQ(v.w, 5);
}

// A user's locale with a decimal comma and a grouping point, as a German
// desktop would have. Built here so the test needs no installed locales.
struct CommaDecimal : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'.'; }
    // The string holds one character of value 3, meaning groups of three digits; the digit "3"
    // would be the character code 51.
    std::string do_grouping() const override { return "\3"; }
};
// Wide and narrow streams consult different facets, so a parser that went through narrow text
// would escape the wide one alone.
struct CommaDecimalNarrow : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// std::locale::global returns the locale it replaces, so one initialiser both installs the new one
// and saves the old. The destructor restores it even when an ASSERT leaves the test early.
class GlobalLocale {
public:
    explicit GlobalLocale(const std::locale& l) : previous(std::locale::global(l)) {}
    ~GlobalLocale() { std::locale::global(previous); }

private:
    std::locale previous;
};

// Each text changes its meaning under a decimal comma: "1.000" would read as 1000 with a grouping
// point. The expected values are those of the classic locale, whatever the global one is when this
// is called.
void expectClassicNumbers()
{
    XML::AttributeArray a;
    a.set(L"f", L"1.5");
    a.set(L"i", L"1.000");
    a.set(L"v", L"0.5 1.250 -2.75");
    EXPECT_FLOAT_EQ(a.Float(L"f", 0), 1.5f);
    EXPECT_EQ(a.Int(L"i", 0), 1);
    const Math::Vector v = a.Vector(L"v", Math::Vector());
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.y, 1.25f);
    EXPECT_FLOAT_EQ(v.z, -2.75f);
}

TEST(AttributeArray, NumbersIgnoreTheUsersLocale)
{
    // Each constructor copies a locale with one facet replaced. The locale takes over the facets
    // and deletes them, so the plain new needs no delete.
    std::locale comma(std::locale(std::locale::classic(), new CommaDecimal), new CommaDecimalNarrow);
    {
        // The facet really changes what a plain stream reads.
        GlobalLocale scope(comma);
        // A stream takes the global locale at its construction, so it must be made after the scope
        // object. If it did not read 1000, the checks that follow would prove nothing.
        std::wistringstream plain(L"1.000");
        int i = 0;
        plain >> i;
        ASSERT_EQ(i, 1000);
        expectClassicNumbers();
    }
    // The spelling of an installed locale's name varies between systems. An unknown name throws
    // and the next is tried; the first that exists is used, and on a system with none of them the
    // facets above remain the whole test.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        std::locale german;
        try {
            german = std::locale(name);
        } catch (const std::runtime_error&) {
            continue;
        }
        GlobalLocale scope(german);
        expectClassicNumbers();
        break;
    }
}

// Two expected results tell a recognised word from an unknown one: a known word gives the same
// answer under both defaults, an unknown one repeats the default.
struct BoolCase {
    const wchar_t* text;
    bool whenDefaultFalse;
    bool whenDefaultTrue;
};

class AttributeBool : public testing::TestWithParam<BoolCase> {};

// The accepted words are yes, true, 1 and YES, against no, false, 0 and NO. Matching is exact:
// "True", "FALSE", " yes" with a space and "2" all leave the default in force.
TEST_P(AttributeBool, KnowsExactlyFourWordsEachWay)
{
    const XML::AttributeArray a = withText(GetParam().text);
    EXPECT_EQ(a.Bool(L"v", false), GetParam().whenDefaultFalse);
    EXPECT_EQ(a.Bool(L"v", true), GetParam().whenDefaultTrue);
}

INSTANTIATE_TEST_SUITE_P(Table, AttributeBool, testing::Values(
    BoolCase{L"yes", true, true}, BoolCase{L"true", true, true}, BoolCase{L"1", true, true},
    BoolCase{L"YES", true, true}, BoolCase{L"no", false, false}, BoolCase{L"false", false, false},
    BoolCase{L"0", false, false}, BoolCase{L"NO", false, false}, BoolCase{L"True", false, true},
    BoolCase{L"Yes", false, true}, BoolCase{L"", false, true}, BoolCase{L" yes", false, true},
    BoolCase{L"2", false, true}, BoolCase{L"FALSE", false, true}));

TEST(AttributeArray, AbsentBoolIsTheDefault)
{
    XML::AttributeArray a;
    EXPECT_TRUE(a.Bool(L"v", true));
    EXPECT_FALSE(a.Bool(L"v", false));
}

// The words are a variable argument list that has to end with nullptr. The index counts from 0, a
// repeated word counts at its first place (b, a, a gives 1 for "a"), and an absent attribute, a
// word in another case or an empty list gives -1.
TEST(AttributeArray, EnumGivesTheIndexOfTheFirstEqualWord)
{
    EXPECT_EQ(withText(L"+x").Enum(L"v", L"-x", L"-z", L"+x", L"+z", nullptr), 2);
    EXPECT_EQ(withText(L"-x").Enum(L"v", L"-x", L"-z", L"+x", L"+z", nullptr), 0);
    EXPECT_EQ(withText(L"+z").Enum(L"v", L"-x", L"-z", L"+x", L"+z", nullptr), 3);
    EXPECT_EQ(withText(L"a").Enum(L"v", L"b", L"a", L"a", nullptr), 1);
    EXPECT_EQ(withText(L"+y").Enum(L"v", L"-x", L"-z", L"+x", L"+z", nullptr), -1);
    EXPECT_EQ(withText(L"+X").Enum(L"v", L"-x", L"-z", L"+x", L"+z", nullptr), -1);
    EXPECT_EQ(XML::AttributeArray().Enum(L"v", L"-x", L"-z", L"+x", L"+z", nullptr), -1);
    EXPECT_EQ(withText(L"").Enum(L"v", nullptr), -1);
}

} // namespace
