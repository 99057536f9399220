/*
 * Checks the parser for string tables, the lookup by key and context, and the choice of a language
 * from the environment. Table tests feed text through a stream and capture standard output,
 * because a failed lookup prints a line there and returns the key. Language tests write small
 * tables into a TempDir, set locale variables and ask which language is preferred or loaded.
 */
#include "os/Localisator.h"

#include "support/Environment.h"
#include "support/TempDir.h"

#include "Label.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using OS::Localisator;
using TestSupport::TempDir;

// The stream ends with this function, so the table must be read completely during construction.
Localisator fromText(const std::string& text)
{
    std::istringstream in(text);
    return Localisator(in);
}

struct TableCase {
    const char* name;
    const char* file;
    const wchar_t* key;
    const wchar_t* context;
    const wchar_t* expected;
};

// The test library finds this by argument type, so it has to stay in the namespace of TableCase.
void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << c.name;
}


class TableFormat : public testing::TestWithParam<TableCase> {};

TEST_P(TableFormat, Lookup)
{
    Localisator loc = fromText(GetParam().file);
    // The returned text alone cannot prove a hit, since a miss also returns a string. Empty output
    // is what shows that the entry exists.
    testing::internal::CaptureStdout();
    const std::wstring got = loc.getString(GetParam().key, GetParam().context);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, GetParam().expected);
    EXPECT_EQ(printed, "") << "the entry should have been found";
}

// A marker such as #game switches the context for the entries after it, and text before a marker
// belongs to default. In TabEndsMarker the tab ends the name, so the context is a and the b is
// skipped as stray text. In HashBetweenKeyAndText the lone # does not separate the key from its
// text. KeyCutByEndIsEmpty has no closing quote, yet its key is stored with an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, TableFormat,
    testing::Values(TableCase{"NoMarker", "\"Quit\" \"Beenden\"", L"Quit", L"default", L"Beenden"},
        TableCase{"MarkerLineBreakConsumed", "#menu\n\"Quit\" = \"Beenden\";", L"Quit", L"menu", L"Beenden"},
        TableCase{"HashBetweenKeyAndText", "\"A\" # \"B\"", L"A", L"default", L"B"},
        TableCase{"LaterEntryWins", "\"k\" \"one\" \"k\" \"two\"", L"k", L"default", L"two"},
        TableCase{"SecondContext", "\"k\" \"one\" #game \"k\" \"two\"", L"k", L"game", L"two"},
        TableCase{"FirstContextKept", "\"k\" \"one\" #game \"k\" \"two\"", L"k", L"default", L"one"},
        TableCase{"LineBreaksBelongToTexts", "\"two\nlines\" \"zwei\nZeilen\"", L"two\nlines", L"default", L"zwei\nZeilen"},
        TableCase{"AmpersandIsPlain", "\"a &amp; b\" \"x &lt; y\"", L"a &amp; b", L"default", L"x &lt; y"},
        TableCase{"Utf8Text", "#start_screen \"Quit\" \"\xE7\xB5\x82\xE4\xBA\x86 \xF0\x9F\x9A\x81\"", L"Quit", L"start_screen", L"\u7D42\u4E86 \U0001F681"},
        TableCase{"KeyCutByEndIsEmpty", "\"Quit\" \"Beenden\" \"Cut", L"Cut", L"default", L""},
        TableCase{"TabEndsMarker", "#a\tb \"k\" \"v\"", L"k", L"a", L"v"},
        TableCase{"StrayTextIgnored", "junk; \"k\" = \"v\"; more junk", L"k", L"default", L"v"}));

TEST(Localisator, MissIsNotedOnceAndShowsTheKey)
{
    Localisator loc = fromText("\"Quit\" \"Beenden\"");
    testing::internal::CaptureStdout();
    std::wstring& first = loc.getString(L"Start server", L"start_screen");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, L"Start server");
    EXPECT_EQ(printed, "Did not find string for key \"Start server\" in context start_screen\n");

    testing::internal::CaptureStdout();
    std::wstring& second = loc.getString(L"Start server", L"start_screen");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Equal addresses show that the first miss left an entry behind: the second lookup finds it,
    // returns the same string and prints nothing.
    EXPECT_EQ(&first, &second);
    // Quit exists only in the default context.
    testing::internal::CaptureStdout();
    // There is no fallback to the default context. The result equals the key, so only the printed
    // line tells this miss from a hit.
    EXPECT_EQ(loc.getString(L"Quit", L"menu"), L"Quit");
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
}

// Key and context are both encoded: the umlauts become two bytes each and the character beyond the
// 16-bit range becomes four.
TEST(Localisator, MissLineIsUtf8)
{
    Localisator loc = fromText("");
    testing::internal::CaptureStdout();
    loc.getString(L"M\u00FCller \U0001F681", L"k\u00E4");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "Did not find string for key \"M\xC3\xBCller \xF0\x9F\x9A\x81\" in context k\xC3\xA4\n");
}

// The final # opens a marker without a name. The entry before it must stay in its own context.
TEST(Localisator, HashAtTheEndLeavesAnEmptyContext)
{
    Localisator loc = fromText("\"k\" \"v\" #");
    testing::internal::CaptureStdout();
    EXPECT_EQ(loc.getString(L"k", L"default"), L"v");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Localisator, TruncatedMultiByteTailDoesNotCrash)
{
    // E7 begins a three-byte sequence, but the input ends after two of them and the quote is not
    // closed either.
    Localisator loc = fromText("\"k\" \"v\xE7\xB5");
    testing::internal::CaptureStdout();
    const std::wstring got = loc.getString(L"k", L"default");
    testing::internal::GetCapturedStdout();
    // Only the first character is checked, which leaves open what the broken tail turns into.
    EXPECT_EQ(got.substr(0, 1), L"v");
}

// An empty tag means that the locale names no usable language.
struct TagCase {
    const char* locale;
    const char* tag;
};

// A null locale must be caught here, because label takes a std::string and that cannot be built
// from null.
void PrintTo(const TagCase& c, std::ostream* os)
{
    *os << (c.locale ? TestLabel::label(c.locale) : std::string("(null)"));
}


class LanguageTagTest : public testing::TestWithParam<TagCase> {};

TEST_P(LanguageTagTest, Reduced)
{
    EXPECT_EQ(Localisator::LanguageTag(GetParam().locale), GetParam().tag);
}

// The tag is the part before the first underscore, dot, at sign or hyphen, in lower case: EN_us
// gives en. Two and three letters pass, as de and fil show. C and POSIX, digits, slashes, the
// seven letters of deutsch and non-ASCII bytes give an empty tag.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageTagTest,
    testing::Values(TagCase{"de_DE.UTF-8", "de"}, TagCase{"de", "de"}, TagCase{"EN_us", "en"},
        TagCase{"fr.UTF-8", "fr"}, TagCase{"sr@latin", "sr"}, TagCase{"pt-BR", "pt"},
        TagCase{"fil_PH", "fil"}, TagCase{"C", ""}, TagCase{"POSIX", ""}, TagCase{"C.UTF-8", ""},
        TagCase{"", ""}, TagCase{nullptr, ""}, TagCase{"../../etc/passwd", ""}, TagCase{"de/..", ""},
        TagCase{"d1", ""}, TagCase{"deutsch", ""}, TagCase{"\xC3\xA4\xC3\xA4", ""}));

// Starts every test without locale variables and restores them after it.
class LanguageEnvironment : public testing::Test {
protected:
    void SetUp() override
    {
        locale.clear();
        // These three files decide which languages can be chosen. Their texts for Quit differ, so
        // a loaded table can be recognised by its answer.
        resources.write("strings.en", "\"Quit\" \"Quit\"");
        resources.write("strings.de", "\"Quit\" \"Beenden\"");
        resources.write("strings.fr", "\"Quit\" \"Quitter\"");
    }
    std::string preferred() const { return Localisator::PreferredLanguage(resources.path()); }

    // A variable that a test sets must be named here, or its value would leak into later tests.
    TestSupport::ScopedEnvironment locale{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    TempDir resources;
};

// Weaker variables stay set while stronger ones are added, so each change of result proves
// precedence. From strongest to weakest the order is LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
TEST_F(LanguageEnvironment, VariablesInPrecedence)
{
    EXPECT_EQ(preferred(), "en");
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(preferred(), "de");
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    EXPECT_EQ(preferred(), "fr");
    setenv("LC_ALL", "de_AT", 1);
    EXPECT_EQ(preferred(), "de");
    setenv("LANGUAGE", "fr:de:en", 1);
    EXPECT_EQ(preferred(), "fr");
}

TEST_F(LanguageEnvironment, OnlyLanguagesWithATable)
{
    // Italian is a valid code without a table here, so English is the result.
    setenv("LANG", "it_IT.UTF-8", 1);
    EXPECT_EQ(preferred(), "en");
    // C yields no language, so the search goes on to LANG although LC_ALL is the stronger
    // variable.
    setenv("LC_ALL", "C", 1);
    setenv("LANG", "de_DE", 1);
    EXPECT_EQ(preferred(), "de");
}

TEST_F(LanguageEnvironment, EveryEntryOfTheLanguageListInTurn)
{
    setenv("LANG", "de_DE.UTF-8", 1);
    // ja has no table, fr_CA is reduced to fr and matches, and de is not reached.
    setenv("LANGUAGE", "ja:fr_CA:de", 1);
    EXPECT_EQ(preferred(), "fr");
    // Empty entries and ../x are passed over and ja has no table. With the list used up, LANG
    // decides.
    setenv("LANGUAGE", ":ja::../x:", 1);
    EXPECT_EQ(preferred(), "de");
    setenv("LANGUAGE", "ja", 1);
    EXPECT_EQ(preferred(), "de");
}

TEST_F(LanguageEnvironment, NothingButALanguageCodeNamesAFile)
{
    // Both files really exist at the paths that "strings." plus the raw values below would form,
    // so using a value unchecked would find a table.
    resources.write("strings.x/evil", "\"Quit\" \"evil\"");
    resources.write("strings.../strings.de", "\"Quit\" \"evil\"");
    setenv("LANG", "../strings.de", 1);
    EXPECT_EQ(preferred(), "en");
    setenv("LANG", "x/evil", 1);
    EXPECT_EQ(preferred(), "en");
}

TEST_F(LanguageEnvironment, LoadsThePreferredTable)
{
    setenv("LANG", "de_DE.UTF-8", 1);
    Localisator loc(resources.path());
    EXPECT_EQ(loc.Language(), "de");
    EXPECT_EQ(loc.getString(L"Quit", L"default"), L"Beenden");
}

// Language still answers en when no table could be loaded. The lookup then misses, which shows the
// key and prints the note.
TEST_F(LanguageEnvironment, MissingTablesGiveEnglish)
{
    TempDir empty;
    setenv("LANG", "de_DE.UTF-8", 1);
    Localisator loc(empty.path());
    EXPECT_EQ(loc.Language(), "en");
    testing::internal::CaptureStdout();
    EXPECT_EQ(loc.getString(L"Quit", L"default"), L"Quit");
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
}

TEST(StandardLocalisator, OneInstance)
{
    EXPECT_EQ(Localisator::StandardLocalisator(), Localisator::StandardLocalisator());
}

} // namespace
