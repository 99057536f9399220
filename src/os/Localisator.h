// The table of interface texts in the player's language. Every fixed text is
// written in English in the code and looked up by that text and a context
// word; a text with no entry is shown in English and noted on standard
// output, so a missing translation never stops the game.
//
// Table files are "strings.<language>" in the resources directory, UTF-8:
// a double quote starts an entry, the key runs to the next double quote,
// everything up to the following double quote is skipped, and the text runs
// from there to the next one. '#' starts a context marker that runs to the
// first white-space character and applies to the entries after it
// ("default" before the first). Everything else is ignored.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <utility>

namespace OS {

class Localisator {
public:
    // The table of the working directory (the resources directory), loaded
    // at the first call.
    static Localisator* StandardLocalisator();

    // Loads the preferred language's table of the working directory.
    Localisator();
    // Loads the preferred language's table of the given directory.
    explicit Localisator(const std::string& directory);
    // Loads a table from a stream, for any caller that has one.
    explicit Localisator(std::istream& in);

    // The text for (key, context). A miss notes the key once and enters the
    // key as its own text. References stay valid: entries are never removed.
    std::wstring& getString(std::wstring key, std::wstring context);

    // The language whose table was loaded ("" for a stream).
    const std::string& Language() const { return language; }

    // The language part of a locale name ("de_DE.UTF-8" gives "de"), lower
    // case; "" unless it is two or three ASCII letters, so that nothing but
    // a plain language code ever becomes part of a file name.
    static std::string LanguageTag(const char* locale);

    // The first of LANGUAGE (each of its entries in turn), LC_ALL,
    // LC_MESSAGES and LANG that names a language with a table in the
    // directory; else "en".
    static std::string PreferredLanguage(const std::string& directory);

private:
    void load(std::istream& in);

    std::map<std::pair<std::wstring, std::wstring>, std::wstring> table;
    std::string language;
};

} // namespace OS
