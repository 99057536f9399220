// The game's only persistent state: typed settings under narrow keys, kept
// in one per-user file that every change rewrites at once.
//
// Where: $XDG_CONFIG_HOME/vortelia/preferences (XDG_CONFIG_HOME defaults to
// ~/.config); the directory is created with mode 0700, the file with 0600.
//
// Format: UTF-8 text, one value per line, "<kind> <key> <value>", the three
// separated by one space each. Kinds are float, int, bool, string and
// wstring; bools read true or false; floats are written so that they read
// back bit for bit. The value runs to the end of the line, spaces included.
// Empty lines and lines starting with '#' are ignored. Escapes, in keys and
// values alike:
//   \\  \n  \r  \t       backslash, line feed, carriage return, tab
//   \xHH                 one byte (keys and string values; never 00)
//   \u{H...}             one 32-bit code point (wstring values only)
// Keys escape spaces (\x20). Writers escape every control character, and
// every byte of 0x80 and above in keys and string values, so a saved file
// is plain UTF-8; wstring values keep non-ASCII text readable as UTF-8 and
// escape only code points that UTF-8 cannot carry.
// A line that does not follow these rules is ignored with a note on
// standard output; the next save drops it.
//
// Saving: under an exclusive lock on "preferences.lock" the file is read
// again, this process's unsaved changes are laid over it, and the result
// is written to a temporary file in the same directory, synced and renamed
// over the old one. Two instances of the game on one machine therefore
// never lose each other's keys, and a crash never leaves half a file. The
// temporary files (".preferences." and six letters or digits) exist only
// under the lock, so the next save removes any that a killed process left.
// A save that fails keeps the changes for the next one and says why on
// standard error: each way of failing at its first time, then at most once
// a minute, since the game saves at every change of a setting.
#pragma once

#include "core/Diagnostic.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace OS {

class UserDefaults {
public:
    // The store of $XDG_CONFIG_HOME/vortelia, made at the first call.
    static UserDefaults* StandardDefaults();

    // The store whose file lies in the given directory (created on the
    // first save). Reads the file at once. The clock times the notes of
    // failed saves (a monotonic one when null).
    explicit UserDefaults(const std::string& directory, DiagnosticThrottle::Clock clock = nullptr);

    // Each stores the value, replacing any earlier value of any kind, and
    // saves before returning. A null key is ignored; a null string stores "".
    void SetFloatForKey(float value, const char* key);
    void SetIntForKey(int value, const char* key);
    void SetBoolForKey(bool value, const char* key);
    void SetStringForKey(const char* value, const char* key);
    void SetWStringForKey(const wchar_t* value, const char* key);

    // The matching setter, but only while the key has no value at all, here
    // or in what another instance has saved meanwhile.
    void SetDefaultFloatForKey(float value, const char* key);
    void SetDefaultIntForKey(int value, const char* key);
    void SetDefaultBoolForKey(bool value, const char* key);
    void SetDefaultStringForKey(const char* value, const char* key);
    void SetDefaultWStringForKey(const wchar_t* value, const char* key);

    bool HasValueForKey(const char* key);

    // Numbers convert between float and int (a float outside the int range
    // saturates, NaN reads 0); a bool reads as 0 or 1 and a number as a bool
    // when it is not zero. Strings read only as strings. A missing key or a
    // value of another kind gives 0, 0.0 or false.
    float GetFloatForKey(const char* key);
    int GetIntForKey(const char* key);
    bool GetBoolForKey(const char* key);
    // New arrays the caller frees with delete[]; null when the key has no
    // string value. A wide value reads narrow with '?' for each code point
    // past ASCII; a narrow value reads wide as UTF-8.
    char* GetStringForKey(const char* key);
    wchar_t* GetWStringForKey(const char* key);

    // Nothing forces values here.
    bool CanUserChangeValueForKey(const char* key);

    const std::string& FileName() const { return file; }

    using Value = std::variant<float, int, bool, std::string, std::wstring>;

private:
    void set(const char* key, Value value);
    void setDefault(const char* key, Value value);
    const Value* find(const char* key) const;
    bool save();

    // The ways a save can fail, each with a throttle of its own.
    enum SaveFailure {
        CannotCreate,
        CannotLock,
        CannotReadBack,
        CannotMakeTemporary,
        CannotWrite,
        CannotRename,
        SaveFailureKinds
    };
    void saveFailed(SaveFailure failure, const std::string& text);

    std::string directory;
    std::string file;
    std::map<std::string, Value> values;
    // Set here but not yet on disk (the last save failed).
    std::map<std::string, Value> unsaved;
    // Defaults set here but not yet on disk; they yield to any stored value.
    std::map<std::string, Value> unsavedDefaults;
    std::vector<DiagnosticThrottle> saveFailureNotes;
};

// The line format, shared with the tests.
namespace Preferences {
std::string FormatLine(const std::string& key, const UserDefaults::Value& value);
// Fills key and value from one line; false (with the reason) for a line
// that does not follow the format.
bool ParseLine(const std::string& line, std::string& key, UserDefaults::Value& value, std::string& reason);
} // namespace Preferences

} // namespace OS
