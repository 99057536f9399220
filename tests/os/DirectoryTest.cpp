/*
 * Checks how paths are joined, split and made absolute by the shared DirectoryManager, and in
 * which order DirectoryIterator lists a tree. Expected results for relative input are built from
 * the current working directory, so the tests can run from anywhere. Files come from a TempDir
 * that each test owns.
 */
#include "os/Directory.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using OS::DirectoryManager;
using TestSupport::TempDir;

// Turns each byte into one wide character, which is right only for ASCII; a UTF-8 sequence would
// become several wrong characters.
std::wstring widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

TEST(DirectoryManager, JoinsPieces)
{
    DirectoryManager* m = DirectoryManager::SharedManager();
    EXPECT_EQ(m, DirectoryManager::SharedManager());
    // The typed null pointer ends the list of pieces. The slash after alpine must not be doubled
    // in the result.
    EXPECT_EQ(m->AppendPath("/r", "maps", "alpine/", "data.xml", static_cast<const char*>(nullptr)),
        "/r/maps/alpine/data.xml");
    // The piece ./x/.. cancels itself out, so nothing of it remains between maps and alpine.
    EXPECT_EQ(m->AppendPath(L"/r", L"maps", L"./x/..", L"alpine", static_cast<const wchar_t*>(nullptr)),
        L"/r/maps/alpine");
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(m->AppendPath("maps", "a", static_cast<const char*>(nullptr)), cwd + "/maps/a");
    EXPECT_EQ(m->GetDirectory("/r/maps/alpine/data.xml"), "/r/maps/alpine");
    EXPECT_EQ(m->GetAbsolutePath("a/../b/./c"), cwd + "/b/c");

    TempDir dir;
    const std::string file = dir.write("f", "x");
    // Starts with the opposite of the expected value, so the check below proves that the call
    // wrote it.
    bool isDir = true;
    EXPECT_TRUE(m->DoesPathExist(file, &isDir));
    EXPECT_FALSE(isDir);
    EXPECT_TRUE(m->DoesPathExist(dir.path(), &isDir));
    EXPECT_TRUE(isDir);
    EXPECT_FALSE(m->DoesPathExist(dir.file("none")));
    EXPECT_EQ(m->CFilePath(L"/\u00FC"), "/\xC3\xBC");
}

TEST(DirectoryIterator, FlatAndRecursive)
{
    TempDir dir;
    dir.write("b/x", "");
    dir.write("a", "");
    dir.write("\xC3\xBC", "");
    std::vector<std::wstring> flat, deep;
    for (OS::DirectoryIterator it(widen(dir.path()), false); !it.IsAtEnd(); ++it)
        flat.push_back(*it);
    for (OS::DirectoryIterator it(widen(dir.path()), true); !it.IsAtEnd(); ++it)
        deep.push_back(*it);
    // Names are relative to the listed root and sorted, with the non-ASCII one last. The recursive
    // listing puts b/x directly after its directory b.
    EXPECT_EQ(flat, (std::vector<std::wstring>{L"a", L"b", L"\u00FC"}));
    EXPECT_EQ(deep, (std::vector<std::wstring>{L"a", L"b", L"b/x", L"\u00FC"}));
    EXPECT_TRUE(OS::DirectoryIterator(widen(dir.file("none")), false).IsAtEnd());
}

} // namespace
