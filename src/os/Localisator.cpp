/*
 * Chooses a language, parses its table file into a map keyed by text and context, and answers
 * lookups from that map. The language is settled first because the file name depends on it.
 * Lookups also write to the map, since a miss is stored as a new entry.
 */
#include "os/Localisator.h"

#include "core/utf8stream.h"
#include "os/Text.h"
#include "os/linux/FileSystem.h"

#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace OS {

namespace {

bool isSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// Up to the next double quote, which is consumed; the end of input stops
// it too, without keeping the end-of-input value.
std::wstring readQuoted(utf8stream& in)
{
    std::wstring out;
    for (;;) {
        const wchar_t c = in.get();
        // The stream state is tested after get(), because reaching the end shows only once a read
        // has failed.
        if (!in.good() || c == L'"')
            return out;
        out += c;
    }
}

std::string tableFile(const std::string& directory, const std::string& language)
{
    // An empty directory yields a bare "strings.de"; adding the slash regardless would point at
    // the file system's root.
    return (directory.empty() ? std::string() : directory + "/") + "strings." + language;
}

} // namespace

Localisator* Localisator::StandardLocalisator()
{
    static Localisator* const standardLoc = new Localisator();
    return standardLoc;
}

Localisator::Localisator() : Localisator(std::string("."))
{
}

Localisator::Localisator(const std::string& directory) : language(PreferredLanguage(directory))
{
    // A missing table is no failure: every text then shows in English.
    std::ifstream in(tableFile(directory, language), std::ios::binary);
    if (in)
        load(in);
}

Localisator::Localisator(std::istream& in)
{
    load(in);
}

void Localisator::load(std::istream& input)
{
    utf8stream in(input);
    in.decodeEntities = false;
    std::wstring context = L"default";
    while (in.good()) {
        const wchar_t c = in.get();
        if (!in.good())
            break;
        if (c == L'"') {
            std::wstring key = readQuoted(in);
            // The middle call discards everything between key and text, including the quote that
            // opens the text. For #menu "Quit" = "Beenden" the three calls return Quit, the text "
            // = " and Beenden, stored under context menu.
            readQuoted(in);
            std::wstring text = readQuoted(in);
            // A repeated key in the same context replaces the earlier text.
            table[{std::move(key), context}] = std::move(text);
        } else if (c == L'#') {
            // The new context replaces the old one entirely and holds until the next marker; a '#'
            // directly followed by white space sets an empty context.
            context.clear();
            for (;;) {
                const wchar_t m = in.get();
                if (!in.good() || isSpace(m))
                    break;
                context += m;
            }
        }
    }
}

std::wstring& Localisator::getString(std::wstring key, std::wstring context)
{
    // The arguments are already copies: they become the lookup key itself.
    std::pair<std::wstring, std::wstring> id(std::move(key), std::move(context));
    auto found = table.find(id);
    if (found != table.end())
        return found->second;
    PrintWide(L"Did not find string for key \"" + id.first + L"\" in context " + id.second + L"\n");
    // Copied before id is moved into the map. Storing the key as its own text makes the next
    // lookup succeed, so the message appears once per key and context.
    std::wstring text = id.first;
    return table.emplace(std::move(id), std::move(text)).first->second;
}

std::string Localisator::LanguageTag(const char* locale)
{
    // An unset environment variable arrives here as null.
    if (!locale)
        return std::string();
    std::string tag;
    for (const char* p = locale; *p && *p != '_' && *p != '.' && *p != '@' && *p != '-'; ++p) {
        const char c = *p;
        if (c >= 'A' && c <= 'Z')
            tag += static_cast<char>(c - 'A' + 'a');
        else if (c >= 'a' && c <= 'z')
            tag += c;
        else
            return std::string();
        // Stops at the fourth letter, so "POSIX" gives an empty tag; "C" is turned down by the
        // minimum of two letters at the end.
        if (tag.size() > 3)
            return std::string();
    }
    return tag.size() >= 2 ? tag : std::string();
}

std::string Localisator::PreferredLanguage(const std::string& directory)
{
    // LANGUAGE is the player's own list of languages, most wanted first;
    // each of its entries counts before the locale variables.
    std::vector<std::string> candidates;
    if (const char* list = std::getenv("LANGUAGE")) {
        const std::string entries = list;
        // For "de:en" start goes 0, 3, 6 and the loop ends. An empty entry only adds an empty tag,
        // which is skipped below.
        for (std::size_t start = 0; start <= entries.size();) {
            std::size_t end = entries.find(':', start);
            if (end == std::string::npos)
                end = entries.size();
            candidates.push_back(LanguageTag(entries.substr(start, end - start).c_str()));
            start = end + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        candidates.push_back(LanguageTag(std::getenv(name)));
    // The table must exist, not just the wish: "fr:de" with only strings.de present gives "de".
    for (const std::string& tag : candidates)
        if (!tag.empty() && FileSystem::TypeOf(tableFile(directory, tag)) == FileSystem::Type::File)
            return tag;
    // Returned even when there is no English table; the constructor then leaves the map empty.
    return "en";
}

} // namespace OS
