/*
 * Drives OS::UserDefaults through its setters and getters and checks what reaches the preferences
 * file, so both the behaviour in memory and the text on disk are pinned down. The fixture tests
 * work in a temporary directory, where a second instance opened on the same path plays a restart
 * or another program. Damaged files are written by hand before the store opens, and its printed
 * notes are captured. Failed saves are provoked with obstacles in the file system and a clock the
 * test moves itself. The last part runs single lines through FormatLine and ParseLine.
 */
#include "os/UserDefaults.h"

#include "support/TempDir.h"

#include "Label.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using OS::UserDefaults;
using TestSupport::TempDir;

// Milliseconds, as the 60 s limit on notes shows when the test adds 1000 for each second. It moves
// only when a test changes it, so minutes pass without waiting.
std::uint64_t fakeNow = 0;
std::uint64_t fakeClock() { return fakeNow; }

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search resumes one character after the last hit, so overlapping matches count too: "aa"
    // is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// GoogleTest builds a new fixture object for each test, so no test sees the keys of another.
class Defaults : public testing::Test {
protected:
    std::string storeDir() const { return dir.file("config/vortelia"); }
    // Every call gives a separate instance on the same directory. A value set through one and read
    // through a later one must have gone through the file, which is what most checks below rest
    // on.
    std::unique_ptr<UserDefaults> open() const { return std::make_unique<UserDefaults>(storeDir()); }
    // The raw text, for what the getters cannot show, such as an old line left behind.
    std::string fileText() const { return TestSupport::readFile(storeDir() + "/preferences"); }
    TempDir dir;
};

TEST_F(Defaults, DefaultIsWrittenOnlyWhenTheKeyHasNoValue)
{
    auto prefs = open();
    prefs->SetDefaultIntForKey(640, "display_width");
    EXPECT_EQ(prefs->GetIntForKey("display_width"), 640);
    // 640 is already stored by the earlier default, so 800 must be ignored: a default counts as a
    // value once it is written.
    prefs->SetDefaultIntForKey(800, "display_width");
    EXPECT_EQ(prefs->GetIntForKey("display_width"), 640);

    prefs->SetBoolForKey(true, "use_debug_menu");
    // The stored value is true and the default false, so the check would fail if the default won.
    prefs->SetDefaultBoolForKey(false, "use_debug_menu");
    EXPECT_TRUE(prefs->GetBoolForKey("use_debug_menu"));

    // A default of another kind does not replace a value either.
    prefs->SetDefaultStringForKey("x", "display_width");
    EXPECT_EQ(prefs->GetIntForKey("display_width"), 640);

    // And the default is a stored value, on disk.
    EXPECT_EQ(open()->GetIntForKey("display_width"), 640);
}

// Numbers and booleans read as zero or false when the key is missing, so only HasValueForKey tells
// a missing key from a stored 0. Strings give a null pointer instead, and a null key is accepted
// and has no value.
TEST_F(Defaults, MissingKeysGiveEmptyResults)
{
    auto prefs = open();
    EXPECT_FALSE(prefs->HasValueForKey("nothing"));
    EXPECT_EQ(prefs->GetFloatForKey("nothing"), 0.0f);
    EXPECT_EQ(prefs->GetIntForKey("nothing"), 0);
    EXPECT_FALSE(prefs->GetBoolForKey("nothing"));
    EXPECT_EQ(prefs->GetStringForKey("nothing"), nullptr);
    EXPECT_EQ(prefs->GetWStringForKey("nothing"), nullptr);
    EXPECT_FALSE(prefs->HasValueForKey(nullptr));
}

// A stored empty string must stay distinct from a missing key: the getter returns an array holding
// just the terminator, not null.
TEST_F(Defaults, EmptyStringsAreOnlyTheTerminator)
{
    auto prefs = open();
    prefs->SetStringForKey("", "s");
    prefs->SetWStringForKey(L"", "w");
    auto reopened = open();
    // The string getters hand over an array the caller must free with delete[], hence the array
    // form of unique_ptr.
    std::unique_ptr<char[]> s(reopened->GetStringForKey("s"));
    std::unique_ptr<wchar_t[]> w(reopened->GetWStringForKey("w"));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(s[0], '\0');
    EXPECT_EQ(w[0], L'\0');
}

// The first instance stays alive throughout, so a value seen by a fresh one cannot have been
// written by a destructor or a later flush.
TEST_F(Defaults, EverySetterIsOnDiskBeforeItReturns)
{
    auto prefs = open();
    prefs->SetFloatForKey(0.5f, "mouse_factor");
    EXPECT_EQ(open()->GetFloatForKey("mouse_factor"), 0.5f);
    prefs->SetIntForKey(480, "display_height");
    EXPECT_EQ(open()->GetIntForKey("display_height"), 480);
    prefs->SetBoolForKey(true, "display_fullscreen");
    EXPECT_TRUE(open()->GetBoolForKey("display_fullscreen"));
    prefs->SetStringForKey("1.0.0", "preference_compatibility_version");
    std::unique_ptr<char[]> s(open()->GetStringForKey("preference_compatibility_version"));
    EXPECT_STREQ(s.get(), "1.0.0");
    prefs->SetWStringForKey(L"0.0.0.0", "last_ip");
    std::unique_ptr<wchar_t[]> w(open()->GetWStringForKey("last_ip"));
    EXPECT_STREQ(w.get(), L"0.0.0.0");
}

TEST_F(Defaults, ASetReplacesAValueOfAnyKind)
{
    auto prefs = open();
    prefs->SetStringForKey("abc", "k");
    prefs->SetIntForKey(3, "k");
    // A key has one value of one kind. After the int replaces the string, the string getter gives
    // null, while the float getter converts 3 to 3.0.
    EXPECT_EQ(prefs->GetStringForKey("k"), nullptr);
    EXPECT_EQ(prefs->GetFloatForKey("k"), 3.0f);
    EXPECT_EQ(open()->GetIntForKey("k"), 3);
    // The old string line must be gone from the file as well, or the key would stand there twice.
    EXPECT_EQ(fileText().find("abc"), std::string::npos);
}

TEST_F(Defaults, NumbersConvertBetweenKinds)
{
    auto prefs = open();
    prefs->SetFloatForKey(3.75f, "f");
    EXPECT_EQ(prefs->GetIntForKey("f"), 3);
    // Conversion cuts towards zero: -3.75 gives -3, where rounding down would give -4.
    prefs->SetFloatForKey(-3.75f, "f");
    EXPECT_EQ(prefs->GetIntForKey("f"), -3);
    // 1e30 does not fit an int, and a plain cast would be undefined behaviour, so the result is
    // held at the nearest limit. NaN has no nearest limit and gives 0.
    prefs->SetFloatForKey(1e30f, "f");
    EXPECT_EQ(prefs->GetIntForKey("f"), std::numeric_limits<int>::max());
    prefs->SetFloatForKey(-1e30f, "f");
    EXPECT_EQ(prefs->GetIntForKey("f"), std::numeric_limits<int>::min());
    prefs->SetFloatForKey(std::numeric_limits<float>::quiet_NaN(), "f");
    EXPECT_EQ(prefs->GetIntForKey("f"), 0);
    // Only the int reading turns NaN into 0; the stored float is still NaN after a reopen.
    EXPECT_TRUE(std::isnan(open()->GetFloatForKey("f")));
    prefs->SetBoolForKey(true, "b");
    EXPECT_EQ(prefs->GetIntForKey("b"), 1);
    prefs->SetIntForKey(0, "i");
    EXPECT_FALSE(prefs->GetBoolForKey("i"));
}

TEST_F(Defaults, WideStringsRoundTripExactly)
{
    // These rely on a 32-bit wchar_t, where one element holds a whole code point. The last text
    // joins a lone surrogate, a value past U+10FFFF and -1, none of which has a valid UTF-8 form,
    // so they survive only if the file escapes them.
    const std::wstring texts[] = {
        L"Spieler M\u00FCller",
        L"\U0001F681 \U0001F681\U0001F681 heli",       // beyond the BMP
        L"tab\there\nnew line\r\\ back\\slash \\u{41}", // escapes in the text itself
        L"  leading and trailing  ",
        L"\u0085\u2028\u00A0\u007F\u0001",
        std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x" + static_cast<wchar_t>(0x110000) + static_cast<wchar_t>(-1),
    };
    auto prefs = open();
    int n = 0;
    for (const std::wstring& text : texts)
        prefs->SetWStringForKey(text.c_str(), ("w" + std::to_string(n++)).c_str());
    auto reopened = open();
    // Starting again at 0 makes the second loop ask for the same keys, w0 to w5, in the same
    // order.
    n = 0;
    for (const std::wstring& text : texts) {
        std::unique_ptr<wchar_t[]> got(reopened->GetWStringForKey(("w" + std::to_string(n++)).c_str()));
        ASSERT_NE(got, nullptr);
        // The terminator stands right after the last code point.
        EXPECT_EQ(std::wcslen(got.get()), text.size());
        EXPECT_EQ(std::wstring(got.get()), text);
    }
}

TEST_F(Defaults, KeysWithAnyBytesRoundTrip)
{
    const char* keys[] = {"Effect_ground_fur_enabled", "with space", "back\\slash", "line\nend", "\xC3\xBC", "#hash"};
    auto prefs = open();
    // Values start at 1 because a missing key reads as 0; with 0 as a value, a lost first key
    // would go unnoticed.
    int n = 0;
    for (const char* key : keys)
        prefs->SetIntForKey(++n, key);
    auto reopened = open();
    n = 0;
    for (const char* key : keys)
        EXPECT_EQ(reopened->GetIntForKey(key), ++n) << key;
}

TEST_F(Defaults, FloatsRoundTripBitForBit)
{
    // The hard cases for a decimal text: 0.1 has no exact binary form, 1e-45 becomes the smallest
    // denormal, and FLT_MAX must not overflow when read back.
    const float values[] = {0.1f, -0.0f, 1e-45f, FLT_MAX, -FLT_MIN, 0.57f, std::numeric_limits<float>::infinity()};
    auto prefs = open();
    int n = 0;
    for (float v : values)
        prefs->SetFloatForKey(v, ("f" + std::to_string(n++)).c_str());
    auto reopened = open();
    n = 0;
    for (float v : values) {
        const float got = reopened->GetFloatForKey(("f" + std::to_string(n++)).c_str());
        // Bytes are compared because -0.0f == 0.0f is true, so a lost sign would pass an ordinary
        // comparison.
        EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
    }
}

TEST_F(Defaults, WideValueReadNarrowAndNarrowReadWide)
{
    auto prefs = open();
    prefs->SetWStringForKey(L"M\u00FCller", "w");
    std::unique_ptr<char[]> narrow(prefs->GetStringForKey("w"));
    // A character with no plain narrow form becomes one question mark, so the length in characters
    // stays the same.
    EXPECT_STREQ(narrow.get(), "M?ller");
    prefs->SetStringForKey("alpine", "s");
    std::unique_ptr<wchar_t[]> wide(prefs->GetWStringForKey("s"));
    EXPECT_STREQ(wide.get(), L"alpine");
    prefs->SetIntForKey(1, "i");
    // Only the two string kinds convert to each other; a number is not turned into text.
    EXPECT_EQ(prefs->GetStringForKey("i"), nullptr);
}

TEST_F(Defaults, StoreDirectoryIsPrivate)
{
    open()->SetIntForKey(1, "k");
    struct stat st;
    ASSERT_EQ(stat(storeDir().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions:
    // owner only, for the directory and the file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((storeDir() + "/preferences").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Defaults, CorruptLinesAreIgnoredAndNoted)
{
    dir.write("config/vortelia/preferences",
        "# comment\n"
        "int display_width 800\n"
        "int broken notanumber\n"
        "int overflow 99999999999\n"
        "float f 1.5x\n"
        "bool b yes\n"
        "colour c red\n"
        "justoneword\n"
        "string  empty-key\n"
        "string bad \\q\n"
        "string nul \\x00\n"
        "string cut \\x4\n"
        "wstring w \xFF\xFE\n"
        "wstring big \\u{123456789}\n"
        "wstring zero \\u{0}\n"
        "wstring open \\u{41\n"
        "\n"
        "string player_name Hans Dampf \r\n"
        "bool display_fullscreen true");
    testing::internal::CaptureStdout();
    auto prefs = open();
    const std::string notes = testing::internal::GetCapturedStdout();
    EXPECT_EQ(prefs->GetIntForKey("display_width"), 800);
    EXPECT_TRUE(prefs->GetBoolForKey("display_fullscreen"));
    std::unique_ptr<char[]> name(prefs->GetStringForKey("player_name"));
    // The carriage return before the newline is dropped, but the space before it belongs to the
    // value.
    EXPECT_STREQ(name.get(), "Hans Dampf ");
    for (const char* bad : {"broken", "overflow", "f", "b", "c", "bad", "nul", "cut", "w", "big", "zero", "open"})
        EXPECT_FALSE(prefs->HasValueForKey(bad)) << bad;
    for (int line : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
        EXPECT_NE(notes.find("line " + std::to_string(line) + " "), std::string::npos) << line;
    EXPECT_EQ(notes.find("line 2 "), std::string::npos);

    // The next save keeps the good values and drops the bad lines.
    testing::internal::CaptureStdout();
    // Output of this save is caught and thrown away; the silent reopen below is what shows that
    // the bad lines have left the file.
    prefs->SetIntForKey(1, "new");
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    auto reopened = open();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(reopened->GetIntForKey("display_width"), 800);
    EXPECT_EQ(reopened->GetIntForKey("new"), 1);
}

TEST_F(Defaults, RawNulBytesMakeALineBad)
{
    // No setter can store a NUL, and no saved line may hold one: a line
    // taken in with one would be written back as a line no reader accepts.
    static const char text[] = "string s a\0b\nwstring w x\0y\nint k\0ey 2\nint ok 1\n";
    // The length is passed because a string built from the bare pointer would end at the first
    // NUL. The 1 taken off is the literal's own terminator.
    dir.write("config/vortelia/preferences", std::string(text, sizeof text - 1));
    testing::internal::CaptureStdout();
    auto prefs = open();
    const std::string notes = testing::internal::GetCapturedStdout();
    for (const char* line : {"line 1 ", "line 2 ", "line 3 "})
        EXPECT_NE(notes.find(line), std::string::npos) << line << " in " << notes;
    EXPECT_FALSE(prefs->HasValueForKey("s"));
    EXPECT_FALSE(prefs->HasValueForKey("w"));
    // The third line's key is cut by a NUL. Treated as a C string it would read as "k", so this
    // catches a reader that stops there.
    EXPECT_FALSE(prefs->HasValueForKey("k"));
    EXPECT_EQ(prefs->GetIntForKey("ok"), 1);

    testing::internal::CaptureStdout();
    prefs->SetIntForKey(3, "new");
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    auto reopened = open();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(reopened->GetIntForKey("new"), 3);
}

TEST_F(Defaults, BinaryGarbageDoesNotCrash)
{
    std::string garbage;
    // 7919 is odd, so each run of 256 bytes holds every byte value once, newlines and NULs
    // included, and the data is the same on every run.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) % 256);
    dir.write("config/vortelia/preferences", garbage);
    testing::internal::CaptureStdout();
    auto prefs = open();
    prefs->SetIntForKey(5, "k");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(open()->GetIntForKey("k"), 5);
}

TEST_F(Defaults, SavingMergesWhatAnotherInstanceSaved)
{
    auto first = open();
    // Both instances load before anything is saved, so neither has the other's keys in memory.
    // Each save must therefore read the file again and merge, or it would wipe out the other's
    // key.
    auto second = open();
    first->SetIntForKey(1, "server_key");
    second->SetIntForKey(2, "client_key");
    first->SetIntForKey(3, "shared");
    auto reopened = open();
    EXPECT_EQ(reopened->GetIntForKey("server_key"), 1);
    EXPECT_EQ(reopened->GetIntForKey("client_key"), 2);
    EXPECT_EQ(reopened->GetIntForKey("shared"), 3);
    // The saving instance also sees the other's key now.
    EXPECT_EQ(first->GetIntForKey("client_key"), 2);
}

TEST_F(Defaults, ADefaultDoesNotReplaceAnotherInstancesValue)
{
    auto client = open();
    auto server = open();
    server->SetIntForKey(1024, "display_width");
    // The client loaded before the server saved, so its own memory has no display_width. The
    // default must be checked against the file: it is dropped, and the client takes over 1024.
    client->SetDefaultIntForKey(640, "display_width");
    EXPECT_EQ(client->GetIntForKey("display_width"), 1024);
    EXPECT_EQ(open()->GetIntForKey("display_width"), 1024);
    client->SetDefaultIntForKey(480, "display_height");
    EXPECT_EQ(open()->GetIntForKey("display_height"), 480);
}

TEST_F(Defaults, TwoProcessesKeepEachOthersKeys)
{
    const int count = 40;
    // The pipe is a starting gate: the child waits in read until the parent has opened its store,
    // so that the saves of the two can overlap.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the child's copy of the write end closed, read returns 0 if the parent goes away,
        // and the child leaves with 2 instead of waiting for ever.
        close(go[1]);
        char c;
        if (read(go[0], &c, 1) != 1)
            _exit(2);
        UserDefaults prefs(storeDir());
        for (int i = 0; i < count; ++i)
            prefs.SetIntForKey(i, ("client_" + std::to_string(i)).c_str());
        // _exit skips exit handlers and the flushing of stdio buffers copied by fork, and keeps
        // the child from running on into the rest of the test.
        _exit(0);
    }
    close(go[0]);
    UserDefaults prefs(storeDir());
    ASSERT_EQ(write(go[1], "x", 1), 1);
    close(go[1]);
    for (int i = 0; i < count; ++i)
        prefs.SetIntForKey(i, ("server_" + std::to_string(i)).c_str());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    auto reopened = open();
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(reopened->GetIntForKey(("client_" + std::to_string(i)).c_str()), i);
        EXPECT_EQ(reopened->GetIntForKey(("server_" + std::to_string(i)).c_str()), i);
        // client_0 holds 0, which is also what a missing key reads as, so the value alone would
        // not prove it was kept.
        EXPECT_TRUE(reopened->HasValueForKey(("client_" + std::to_string(i)).c_str()));
    }
}

TEST_F(Defaults, TemporaryFilesAKilledSaveLeftAreRemoved)
{
    auto prefs = open();
    prefs->SetIntForKey(1, "made");
    // The pattern is ".preferences." and exactly six letters or digits. The near misses have five,
    // seven, a hyphen, no leading dot, nothing after the dot, or a capital P.
    const std::vector<std::string> left = {".preferences.AbC123", ".preferences.000000", ".preferences.zzzzZZ"};
    // Near misses and other files are someone else's.
    const std::vector<std::string> others = {".preferences.AbC12",   ".preferences.AbC1234", ".preferences.ab-123",
                                             "preferences.AbC123",   ".preferences.",        ".Preferences.AbC123",
                                             "preferences.lock.old", "notes"};
    for (const std::string& name : left)
        dir.write("config/vortelia/" + name, "int made 0\n");
    for (const std::string& name : others)
        dir.write("config/vortelia/" + name, "keep\n");
    // The clean-up happens during a save, so the leftovers must be in place before this call.
    prefs->SetIntForKey(2, "made");
    for (const std::string& name : left)
        EXPECT_NE(access((storeDir() + "/" + name).c_str(), F_OK), 0) << name;
    for (const std::string& name : others)
        EXPECT_EQ(TestSupport::readFile(storeDir() + "/" + name), "keep\n") << name;
    EXPECT_EQ(open()->GetIntForKey("made"), 2);
}

TEST_F(Defaults, AnUnsavableValueStaysInMemoryAndIsSavedLater)
{
    // A file where the store directory should be: nothing can be saved.
    dir.write("config/vortelia", "in the way");
    UserDefaults prefs(storeDir());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    prefs.SetIntForKey(7, "k");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Preferences: cannot create " + storeDir() + ": Not a directory\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(prefs.GetIntForKey("k"), 7);

    std::remove(storeDir().c_str());
    // Only "other" is set here, yet "k" must reach the disk too: a save writes whatever earlier
    // failed saves left in memory.
    prefs.SetIntForKey(8, "other");
    auto reopened = open();
    EXPECT_EQ(reopened->GetIntForKey("k"), 7);
    EXPECT_EQ(reopened->GetIntForKey("other"), 8);
}

// The game saves at every change of a setting, many a second while a bar is
// held. Each way a save fails is told at once, and then at most once a
// minute with the count of those held back, whatever another way did.
TEST_F(Defaults, FailedSavesAreToldOnStandardErrorOnceAMinuteForEachWay)
{
    // One way for a save to fail. The obstacle is made as a directory or a plain file, and note is
    // how the message begins; for the lock and read ways it stops before the system's reason,
    // which is not compared.
    struct Way {
        const char* name;
        std::string obstacle; // in the way of the store's folder or its files
        bool directory;
        std::string note;
    } const ways[] = {
        {"folder", "config/vortelia", false, "Preferences: cannot create " + storeDir() + ": Not a directory\n"},
        {"lock", "config/vortelia/preferences.lock", true, "Preferences: cannot lock " + storeDir() + ": "},
        {"read back", "config/vortelia/preferences", true,
         "Preferences: cannot read " + storeDir() + "/preferences, not saving over it: "},
    };
    const std::uint64_t start = 1000000;
    fakeNow = start;
    UserDefaults prefs(storeDir(), fakeClock);
    int saves = 0;
    // One way after the other, each for 150 s of one save a second: told at
    // 0, 60 and 120 s. The next way begins 30 s after the last note of the
    // one before.
    for (const Way& way : ways) {
        if (way.directory) {
            // The result is not checked because the directory may still be there from the way
            // before; the obstacle inside it must be new, so that call is.
            mkdir(storeDir().c_str(), 0700);
            ASSERT_EQ(mkdir(dir.file(way.obstacle).c_str(), 0700), 0) << way.name;
        } else {
            dir.write(way.obstacle, "in the way");
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int second = 0; second < 150; ++second) {
            prefs.SetIntForKey(++saves, "k");
            fakeNow += 1000;
        }
        const std::string told = testing::internal::GetCapturedStderr();
        const std::string output = testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 can match only at the start, so the very first
        // failure must be told without delay.
        EXPECT_EQ(told.rfind(way.note, 0), 0u) << way.name << ":\n" << told;
        EXPECT_EQ(countOf(told, way.note), 3u) << way.name << ":\n" << told;
        // The note at 60 s counts the failures at 1 to 59 s, and the one at 120 s those at 61 to
        // 119 s. The first note has no count, so there are five lines in all.
        EXPECT_EQ(countOf(told, "\n-- (59 more of this kind held back)\n"), 2u) << way.name << ":\n" << told;
        EXPECT_EQ(countOf(told, "\n"), 5u) << way.name << ":\n" << told;
        EXPECT_EQ(output.find("Preferences"), std::string::npos) << way.name << ":\n" << output;
        EXPECT_EQ(prefs.GetIntForKey("k"), saves);
        ASSERT_EQ(std::remove(dir.file(way.obstacle).c_str()), 0) << way.name;
    }

    // The folder in the way again, long after its last note: told at once,
    // with the 29 held back after it.
    ASSERT_EQ(std::remove((storeDir() + "/preferences.lock").c_str()), 0);
    // remove takes only an empty directory, so the lock file left by the last way has to go first.
    ASSERT_EQ(std::remove(storeDir().c_str()), 0);
    dir.write("config/vortelia", "in the way");
    testing::internal::CaptureStderr();
    prefs.SetIntForKey(++saves, "k");
    // The clock has not moved since the call before, so this failure is held back and the text
    // expected below holds one note. The 29 are the failures at 121 to 149 s.
    prefs.SetIntForKey(++saves, "k");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ways[0].note + "-- (29 more of this kind held back)\n");

    // Saved at last, with every change kept, and nothing more to tell.
    ASSERT_EQ(std::remove(storeDir().c_str()), 0);
    testing::internal::CaptureStderr();
    prefs.SetIntForKey(++saves, "k");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(open()->GetIntForKey("k"), saves);
}

TEST(StandardDefaults, LivesInTheConfigDirectory)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Skipping comes before the first StandardDefaults call, so a run without a private config
    // directory does not touch the user's real preferences.
    if (!config || config[0] != '/')
        GTEST_SKIP() << "XDG_CONFIG_HOME not set to a private directory";
    UserDefaults* prefs = UserDefaults::StandardDefaults();
    // Both calls must give the same pointer: the instance is shared, and the caller does not
    // delete it.
    EXPECT_EQ(prefs, UserDefaults::StandardDefaults());
    EXPECT_EQ(prefs->FileName(), std::string(config) + "/vortelia/preferences");
}

struct LineCase {
    const char* key;
    UserDefaults::Value value;
    const char* line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. The first case prints as int_display_width_640.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << TestLabel::label(c.line);
}


class LineFormat : public testing::TestWithParam<LineCase> {};

TEST_P(LineFormat, WritesAndReadsBack)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(OS::Preferences::FormatLine(c.key, c.value), c.line);
    std::string key, reason;
    UserDefaults::Value value;
    // Parsing starts from the expected text, not from what FormatLine returned, so an error made
    // alike in both directions cannot cancel out.
    ASSERT_TRUE(OS::Preferences::ParseLine(c.line, key, value, reason)) << reason;
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineFormat,
    testing::Values(LineCase{"display_width", 640, "int display_width 640"},
        LineCase{"mouse_factor", 0.5f, "float mouse_factor 0.5"},
        LineCase{"display_fullscreen", false, "bool display_fullscreen false"},
        LineCase{"selected_map", std::string("alpine"), "string selected_map alpine"},
        LineCase{"a b", std::string("x y\tz\\"), "string a\\x20b x y\\tz\\\\"},
        LineCase{"k", std::string("\xC3\xBC"), "string k \\xc3\\xbc"},
        LineCase{"player_name", std::wstring(L"J\u00FCrgen \U0001F681"), "wstring player_name J\xC3\xBCrgen \xF0\x9F\x9A\x81"},
        LineCase{"w", std::wstring(1, static_cast<wchar_t>(0xDC00)), "wstring w \\u{dc00}"}));

} // namespace
