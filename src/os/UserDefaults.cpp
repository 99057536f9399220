/*
 * Keeps typed settings in a map in memory and mirrors them to a text file. The constructor reads
 * the file once, the getters answer from the map, and a setter that takes effect records its
 * change as pending and runs a whole save. A save merges three layers under a lock: the file as it
 * is now, the pending defaults, then the pending explicit values; the result also becomes the map
 * in memory. FormatLine and ParseLine must undo each other, because a save reads and rewrites the
 * stored keys along with the changed one.
 */
#include "os/UserDefaults.h"

#include "core/Diagnostic.h"
#include "os/Text.h"
#include "os/linux/FileSystem.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OS {

namespace {

// Indexed by Value::index(), so the order must follow the alternatives of the variant: 0 is float,
// 4 is wstring. ParseLine compares against the same words, and they stand in saved files, so a
// renamed kind would make existing lines unreadable.
const char* const kindNames[] = {"float", "int", "bool", "string", "wstring"};

char hexDigit(unsigned v)
{
    return "0123456789abcdef"[v & 15];
}

// Takes upper-case digits too, although hexDigit writes lower case, so escapes typed by hand also
// read. The result -1 means "not a digit"; callers use the same number for a digit past the end of
// the text.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Keys and narrow values: only printable ASCII stays as it is.
std::string escapeBytes(const std::string& text, bool escapeSpace)
{
    // A raw line feed would end the entry early, and a raw space in a key would be taken for the
    // separator before the value. Values may keep their spaces because they run to the end of the
    // line.
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        // The loop variable is unsigned, so bytes of 0x80 and above compare as large numbers
        // rather than negative ones. Byte 0xE9 comes out as \xe9: the shift gives 14, and hexDigit
        // masks the rest down to 9.
        if (c < 0x20 || c >= 0x7F || (escapeSpace && c == ' ')) {
            out += "\\x";
            out += hexDigit(c >> 4);
            out += hexDigit(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string escapeWide(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text) {
        const std::uint32_t c = static_cast<std::uint32_t>(wc);
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        const bool scalar = c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        // UTF8FromWide would turn a surrogate into U+FFFD and lose its number, so values that are
        // not scalar are escaped here before they can reach it.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || !scalar) {
            out += "\\u{";
            bool started = false;
            for (int shift = 28; shift >= 0; shift -= 4) {
                const unsigned digit = (c >> shift) & 15;
                if (digit || started || shift == 0) {
                    out += hexDigit(digit);
                    started = true;
                }
            }
            out += '}';
        } else {
            out += UTF8FromWide(std::wstring(1, wc));
        }
    }
    return out;
}

// The output is cleared before the text is read, so the two must be different strings. On failure
// it holds what was decoded up to the bad escape.
bool unescapeBytes(const std::string& text, std::string& out, std::string& reason)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) {
            reason = "backslash at the end";
            return false;
        }
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            // A digit past the end counts as -1, so a cut-off "\x4" is refused like a wrong digit.
            // Zero is refused because a NUL would end the C string the game gets back.
            if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
                reason = "bad \\x escape";
                return false;
            }
            out += static_cast<char>(hi * 16 + lo);
            // Steps over the two digits; the loop's own increment then passes the second one.
            // "\x20" gives 2 * 16 + 0 = 32, a space.
            i += 2;
            break;
        }
        default:
            reason = std::string("unknown escape \\") + text[i];
            return false;
        }
    }
    return true;
}

bool unescapeWide(const std::string& text, std::wstring& out, std::string& reason)
{
    bool valid = true;
    // The whole text is decoded before the escapes are read. Broken raw bytes therefore reject the
    // line, while an escape can still yield a surrogate that the decoder itself would not let
    // through.
    const std::wstring decoded = WideFromUTF8(text, &valid);
    if (!valid) {
        reason = "text is not UTF-8";
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] != L'\\') {
            out += decoded[i];
            continue;
        }
        if (++i == decoded.size()) {
            reason = "backslash at the end";
            return false;
        }
        switch (decoded[i]) {
        case L'\\': out += L'\\'; break;
        case L'n': out += L'\n'; break;
        case L'r': out += L'\r'; break;
        case L't': out += L'\t'; break;
        case L'u': {
            std::uint64_t c = 0;
            std::size_t j = i + 1;
            int digits = 0;
            if (j < decoded.size() && decoded[j] == L'{') {
                for (++j; j < decoded.size() && decoded[j] != L'}'; ++j) {
                    // The check comes before the narrowing cast: U+0130 cut to one byte would be
                    // 0x30 and pass for the digit 0.
                    const int d = decoded[j] < 128 ? hexValue(static_cast<char>(decoded[j])) : -1;
                    // Eight hex digits fill 32 bits; a ninth is refused, leading zeros included.
                    // The -1 left in the counter makes the test below fail.
                    if (d < 0 || ++digits > 8) {
                        digits = -1;
                        break;
                    }
                    c = c * 16 + d;
                }
            }
            // A count of zero covers both a missing opening brace and an empty "{}". Reaching the
            // end of the text without a closing brace fails as well.
            if (digits <= 0 || j >= decoded.size() || decoded[j] != L'}' || c == 0) {
                reason = "bad \\u escape";
                return false;
            }
            out += static_cast<wchar_t>(static_cast<std::uint32_t>(c));
            i = j;
            break;
        }
        default:
            reason = "unknown escape";
            return false;
        }
    }
    return true;
}

template <class T>
bool parseNumber(const std::string& text, T& value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and accepts neither leading spaces nor a plus sign. The whole
    // text must be used up: "12x" stops at the x and is refused, and a number too large for T
    // fails through the error code.
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

void note(const std::string& text)
{
    PrintDiagnostic("Preferences: " + text + "\n");
}

// Reads the file into values; false when it exists but cannot be read.
bool readFile(const std::string& file, std::map<std::string, UserDefaults::Value>& values)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that does not exist counts as an empty one, so a first run starts without values and
    // the first save can go ahead.
    if (fd < 0)
        return errno == ENOENT;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no failure; the read is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);

    std::size_t start = 0;
    // Skipped lines are counted too, so the number in a note matches the one in an editor. A last
    // line without a line feed ends at the text's size, and the next start then lies past it and
    // stops the loop.
    for (int number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#' || line == "\r")
            continue;
        std::string key, reason;
        UserDefaults::Value value;
        // When a key appears twice the later line wins. A rejected line leaves the map as it was,
        // so an earlier value of that key stays.
        if (Preferences::ParseLine(line, key, value, reason))
            values[key] = std::move(value);
        else
            note("ignoring line " + std::to_string(number) + " of " + file + ": " + reason);
    }
    return true;
}

// Every missing component is made private to the user.
bool makeDirectories(const std::string& dir)
{
    // Makes the parents first: for "/a/b" it tries "/a", then the whole text once no further slash
    // is found. The search starts at 1 so that the root is not tried as an empty name.
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        // An existing component is the normal case for parents, and another instance may make one
        // at the same moment. Whether the last one really is a directory is checked after the
        // loop.
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    if (FileSystem::TypeOf(dir) == FileSystem::Type::Directory)
        return true;
    // mkdir left EEXIST: something other than a folder has the name.
    errno = ENOTDIR;
    return false;
}

// Holds an exclusive lock on the directory's lock file while it lives.
class FileLock {
public:
    // The lock needs a file of its own: a save replaces the preferences file by a rename, and a
    // lock on the replaced file would not hold back a process that opens the new one. O_CLOEXEC
    // keeps a program started meanwhile from holding the lock on.
    explicit FileLock(const std::string& file) : fd(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd >= 0) {
            // Waits until the other holder is done. Any error but an interrupting signal leaves
            // the descriptor at -1, which held() reports.
            while (flock(fd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    close(fd);
                    fd = -1;
                    break;
                }
            }
        }
    }
    ~FileLock()
    {
        if (fd >= 0)
            close(fd); // releases the lock
    }
    // A copy would close the same descriptor a second time and could release the lock early.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd >= 0; }

private:
    int fd;
};

const char tempPrefix[] = ".preferences.";
const std::size_t tempSuffixLength = 6;

// The temporary files a save makes: the prefix and the six letters or
// digits that mkostemp puts in place of XXXXXX.
bool isTempName(const char* name)
{
    // The array size counts the terminating NUL, hence the minus one: 13 characters of prefix and
    // 6 of suffix make 19. The exact length keeps other files with the same beginning from being
    // deleted.
    const std::size_t prefixLength = sizeof tempPrefix - 1;
    if (std::strncmp(name, tempPrefix, prefixLength) != 0 || std::strlen(name) != prefixLength + tempSuffixLength)
        return false;
    for (const char* c = name + prefixLength; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
            return false;
    return true;
}

// A save makes its temporary file and renames or removes it while it holds
// the lock, so under the lock any such file is one that a killed process
// left behind.
void removeLeftTempFiles(const std::string& dir)
{
    // Failing to list the directory only leaves old files lying about, so the save goes on.
    DIR* listing = opendir(dir.c_str());
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing))
        if (isTempName(entry->d_name))
            unlinkat(dirfd(listing), entry->d_name, 0);
    closedir(listing);
}

} // namespace

namespace Preferences {

std::string FormatLine(const std::string& key, const UserDefaults::Value& value)
{
    // The line feed is left to the caller. A true bool under the key "a b" becomes "bool a\x20b
    // true".
    std::string line = kindNames[value.index()];
    line += ' ';
    line += escapeBytes(key, true);
    line += ' ';
    if (const float* f = std::get_if<float>(&value)) {
        char buffer[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // float, whatever the locale; 0.1f gives "0.1".
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *f);
        line.append(buffer, result.ptr);
    } else if (const int* i = std::get_if<int>(&value)) {
        line += std::to_string(*i);
    } else if (const bool* b = std::get_if<bool>(&value)) {
        line += *b ? "true" : "false";
    } else if (const std::string* s = std::get_if<std::string>(&value)) {
        line += escapeBytes(*s, false);
    } else {
        line += escapeWide(std::get<std::wstring>(value));
    }
    return line;
}

bool ParseLine(const std::string& input, std::string& key, UserDefaults::Value& value, std::string& reason)
{
    std::string line = input;
    // Lets a file with CR LF line ends read. No data is lost, since a carriage return that belongs
    // to a value is written as \r.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Keys and values are C strings to the game, and the writer escapes no
    // NUL: a line holding one was never written by a save.
    if (line.find('\0') != std::string::npos) {
        reason = "NUL byte";
        return false;
    }
    const std::size_t first = line.find(' ');
    if (first == std::string::npos) {
        reason = "no key";
        return false;
    }
    const std::string kind = line.substr(0, first);
    // In "string title Hello there" the spaces are at 6 and 12, so the key is the 5 characters
    // between them and the value is "Hello there". Two spaces in a row give an empty key, which is
    // refused.
    const std::size_t second = line.find(' ', first + 1);
    const std::string rawKey = line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // Without a second space the value is empty. That is a valid string or wstring, but the number
    // and bool checks below refuse it.
    const std::string text = second == std::string::npos ? std::string() : line.substr(second + 1);
    if (rawKey.empty()) {
        reason = "empty key";
        return false;
    }
    if (!unescapeBytes(rawKey, key, reason)) {
        reason = "key: " + reason;
        return false;
    }
    if (kind == "float") {
        float f;
        if (!parseNumber(text, f)) {
            reason = "not a float";
            return false;
        }
        value = f;
    } else if (kind == "int") {
        int i;
        if (!parseNumber(text, i)) {
            reason = "not an int";
            return false;
        }
        value = i;
    } else if (kind == "bool") {
        if (text != "true" && text != "false") {
            reason = "not true or false";
            return false;
        }
        value = text == "true";
    } else if (kind == "string") {
        std::string s;
        if (!unescapeBytes(text, s, reason))
            return false;
        value = std::move(s);
    } else if (kind == "wstring") {
        std::wstring w;
        if (!unescapeWide(text, w, reason))
            return false;
        value = std::move(w);
    } else {
        reason = "unknown kind";
        return false;
    }
    return true;
}

} // namespace Preferences

UserDefaults* UserDefaults::StandardDefaults()
{
    static UserDefaults* const instance = [] {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // An unset, empty or relative XDG_CONFIG_HOME falls back to the home directory; a relative
        // one would make the place depend on the working directory.
        std::string base = config && config[0] == '/' ? config : FileSystem::HomeDirectory() + "/.config";
        return new UserDefaults(base + "/vortelia");
    }();
    return instance;
}

// SaveFailureKinds comes last in the enumeration, so its value is the number of kinds before it
// and the vector gets one throttle for each.
UserDefaults::UserDefaults(const std::string& dir, DiagnosticThrottle::Clock clock)
    : directory(dir), file(dir + "/preferences"), saveFailureNotes(SaveFailureKinds, DiagnosticThrottle(60000, clock))
{
    // An unreadable file is only noted, and the store starts with what could be read. save() reads
    // the file again and refuses to write while that fails.
    if (!readFile(file, values))
        note("cannot read " + file + ": " + std::strerror(errno));
}

void UserDefaults::saveFailed(SaveFailure failure, const std::string& text)
{
    // Indexed by the kind of failure, so a repeated failure of one kind does not silence the first
    // note of another.
    saveFailureNotes[failure].Print("Preferences: " + text + "\n", DiagnosticStream::Error);
}

bool UserDefaults::save()
{
    // Must come before the lock, whose file lies in this directory.
    if (!makeDirectories(directory)) {
        saveFailed(CannotCreate, "cannot create " + directory + ": " + std::strerror(errno));
        return false;
    }
    // Held until the function returns, on the failing paths too. Reading, merging and renaming
    // must all happen under it, or another instance could save in between and have its keys
    // overwritten.
    FileLock lock(directory + "/preferences.lock");
    if (!lock.held()) {
        saveFailed(CannotLock, "cannot lock " + directory + ": " + std::strerror(errno));
        return false;
    }
    // Another instance may have saved since we last looked: its keys stay.
    std::map<std::string, Value> merged;
    // Going on with a partial or empty map would wipe the stored keys at the rename.
    if (!readFile(file, merged)) {
        saveFailed(CannotReadBack, "cannot read " + file + ", not saving over it: " + std::strerror(errno));
        return false;
    }
    // A default counts only where no instance has stored a value yet.
    for (const auto& [key, value] : unsavedDefaults)
        merged.emplace(key, value);
    // Explicit values go in last and replace what is there, whereas emplace above leaves an
    // existing key alone. With 3 in the file, a pending default of 5 yields 3, but a pending
    // explicit 7 yields 7.
    for (const auto& [key, value] : unsaved)
        merged[key] = value;
    // Done before anything is written, so the getters see other instances' changes and the pending
    // ones even if a step below fails.
    values = merged;

    std::string text = "# Vortelia preferences: <kind> <key> <value> per line\n";
    for (const auto& [key, value] : merged)
        text += Preferences::FormatLine(key, value) + "\n";

    removeLeftTempFiles(directory);
    std::string temp = directory + "/" + tempPrefix + std::string(tempSuffixLength, 'X');
    // Replaces the X characters inside temp itself, so the messages and the unlink calls below
    // name the real file.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        saveFailed(CannotMakeTemporary, "cannot write in " + directory + ": " + std::strerror(errno));
        return false;
    }
    // The data is synced before the rename, so that after a power loss the final name does not
    // stand for contents that never reached the disk.
    bool written = fchmod(fd, 0600) == 0 && FileSystem::WriteAll(fd, text) && fsync(fd) == 0;
    // Kept at once, because the close below may change errno.
    int error = errno;
    // A write the disk refused late shows only in close.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        saveFailed(CannotWrite, "cannot write " + temp + ": " + std::strerror(error));
        unlink(temp.c_str());
        return false;
    }
    // Within one directory the rename replaces the old file in a single step: a reader finds
    // either the old contents or the new.
    if (rename(temp.c_str(), file.c_str()) != 0) {
        saveFailed(CannotRename, "cannot save " + file + ": " + std::strerror(errno));
        unlink(temp.c_str());
        return false;
    }
    // Syncs the directory so that the rename itself survives a power loss. Failure is ignored, as
    // the new file is already in place.
    if (const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    // Every failing path returns before this point, so pending changes stay for the next save.
    unsaved.clear();
    unsavedDefaults.clear();
    return true;
}

void UserDefaults::set(const char* key, Value value)
{
    if (!key)
        return;
    // Set before saving, so the getters return the new value even when the disk refuses it.
    values[key] = value;
    // An explicit value outranks a default of the same key that is still waiting, so only one of
    // the two maps holds the key.
    unsavedDefaults.erase(key);
    unsaved[key] = std::move(value);
    save();
}

void UserDefaults::setDefault(const char* key, Value value)
{
    // This looks only at the map in memory. A value saved meanwhile by another instance is found
    // in save(), which keeps it and puts it in place of the default set here.
    if (!key || HasValueForKey(key))
        return;
    values[key] = value;
    unsavedDefaults[key] = std::move(value);
    save();
}

// The pointer leads into the map, and a save assigns that map anew, so it must not be kept across
// a setter call.
const UserDefaults::Value* UserDefaults::find(const char* key) const
{
    if (!key)
        return nullptr;
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

// The argument's exact type selects the kind in the variant, and with it the word written to the
// file.
void UserDefaults::SetFloatForKey(float value, const char* key) { set(key, value); }
void UserDefaults::SetIntForKey(int value, const char* key) { set(key, value); }
void UserDefaults::SetBoolForKey(bool value, const char* key) { set(key, value); }
// Built as a std::string first, so that null becomes empty text and the pointer itself is not
// converted to a Value.
void UserDefaults::SetStringForKey(const char* value, const char* key) { set(key, std::string(value ? value : "")); }
void UserDefaults::SetWStringForKey(const wchar_t* value, const char* key) { set(key, std::wstring(value ? value : L"")); }

void UserDefaults::SetDefaultFloatForKey(float value, const char* key)
{
    setDefault(key, value);
}

void UserDefaults::SetDefaultIntForKey(int value, const char* key)
{
    setDefault(key, value);
}

void UserDefaults::SetDefaultBoolForKey(bool value, const char* key)
{
    setDefault(key, value);
}

void UserDefaults::SetDefaultStringForKey(const char* value, const char* key)
{
    setDefault(key, std::string(value ? value : ""));
}

void UserDefaults::SetDefaultWStringForKey(const wchar_t* value, const char* key)
{
    setDefault(key, std::wstring(value ? value : L""));
}

bool UserDefaults::HasValueForKey(const char* key)
{
    return find(key) != nullptr;
}

float UserDefaults::GetFloatForKey(const char* key)
{
    const Value* v = find(key);
    if (!v)
        return 0.0f;
    if (const float* f = std::get_if<float>(v))
        return *f;
    // Ints beyond 2^24 may be rounded: 16777217 reads as 16777216.
    if (const int* i = std::get_if<int>(v))
        return static_cast<float>(*i);
    if (const bool* b = std::get_if<bool>(v))
        return *b ? 1.0f : 0.0f;
    return 0.0f;
}

int UserDefaults::GetIntForKey(const char* key)
{
    const Value* v = find(key);
    if (!v)
        return 0;
    if (const int* i = std::get_if<int>(v))
        return *i;
    if (const float* f = std::get_if<float>(v)) {
        // Converting an out-of-range float is undefined; saturate instead.
        if (std::isnan(*f))
            return 0;
        // The limit is 2^31, which a float holds exactly; the largest int, 2147483647, has no
        // float of its own.
        if (*f >= 2147483648.0f)
            return std::numeric_limits<int>::max();
        if (*f <= -2147483648.0f)
            return std::numeric_limits<int>::min();
        // Cuts towards zero: 2.7 gives 2 and -2.7 gives -2.
        return static_cast<int>(*f);
    }
    if (const bool* b = std::get_if<bool>(v))
        return *b ? 1 : 0;
    return 0;
}

bool UserDefaults::GetBoolForKey(const char* key)
{
    const Value* v = find(key);
    if (!v)
        return false;
    if (const bool* b = std::get_if<bool>(v))
        return *b;
    if (const int* i = std::get_if<int>(v))
        return *i != 0;
    // Compares the float itself, so 0.5 is true although GetIntForKey reads it as 0.
    if (const float* f = std::get_if<float>(v))
        return *f != 0.0f;
    return false;
}

char* UserDefaults::GetStringForKey(const char* key)
{
    const Value* v = find(key);
    std::string text;
    if (!v)
        return nullptr;
    if (const std::string* s = std::get_if<std::string>(v)) {
        text = *s;
    } else if (const std::wstring* w = std::get_if<std::wstring>(v)) {
        for (wchar_t c : *w)
            text += c >= 0 && c < 0x80 ? static_cast<char>(c) : '?';
    } else {
        return nullptr;
    }
    char* out = new char[text.size() + 1];
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

wchar_t* UserDefaults::GetWStringForKey(const char* key)
{
    const Value* v = find(key);
    std::wstring text;
    if (!v)
        return nullptr;
    if (const std::wstring* w = std::get_if<std::wstring>(v))
        text = *w;
    else if (const std::string* s = std::get_if<std::string>(v))
        text = WideFromUTF8(*s);
    else
        return nullptr;
    // The terminator follows the last code point, however many UTF-16
    // units the text would need.
    wchar_t* out = new wchar_t[text.size() + 1];
    std::wmemcpy(out, text.data(), text.size());
    out[text.size()] = L'\0';
    return out;
}

bool UserDefaults::CanUserChangeValueForKey(const char*)
{
    return true;
}

} // namespace OS
