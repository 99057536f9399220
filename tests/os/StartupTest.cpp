/*
 * Checks the steps before the game's entry function runs: finding the resources directory, making
 * it the working directory and dropping a launcher argument. FindResourcesDirectory tries the
 * environment value, then resources beside the executable, then the install directory, and its
 * result goes to EnterResourcesDirectory, which reports failure as 1. RunGame joins these steps
 * and calls the entry. Tests that change the working directory put it back themselves.
 */
#include "os/linux/Startup.h"

#include "support/Environment.h"
#include "support/TempDir.h"

#include "Label.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using TestSupport::TempDir;

// Keeps the candidates in separate temporary directories, so the returned path tells which one was
// chosen.
class Candidates : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(fromEnv.file("res"));
        std::filesystem::create_directories(exe.file("resources"));
        std::filesystem::create_directories(install.file("share/vortelia"));
    }
    std::string envDir() const { return fromEnv.file("res"); }
    std::string exeDir() const { return exe.path(); }
    std::string installDir() const { return install.file("share/vortelia"); }
    TempDir fromEnv, exe, install;
};

TEST_F(Candidates, InOrder)
{
    EXPECT_EQ(OS::FindResourcesDirectory(envDir().c_str(), exeDir(), installDir()).directory, envDir());
    EXPECT_EQ(OS::FindResourcesDirectory(nullptr, exeDir(), installDir()).directory, exeDir() + "/resources");
    // An empty environment value counts as unset, just like null. An empty executable directory is
    // skipped in the same way.
    EXPECT_EQ(OS::FindResourcesDirectory("", exeDir(), installDir()).directory, exeDir() + "/resources");
    EXPECT_EQ(OS::FindResourcesDirectory(nullptr, "", installDir()).directory, installDir());
}

TEST_F(Candidates, UnusableEntriesFallThroughAndAreListed)
{
    // A path that exists but is a plain file must be rejected like a missing one.
    const std::string notDir = fromEnv.write("file", "x");
    std::filesystem::remove(exe.file("resources"));
    const OS::ResourceSearch s = OS::FindResourcesDirectory(notDir.c_str(), exeDir(), installDir());
    EXPECT_EQ(s.directory, installDir());
    // The list holds the two rejected places in the order they were tried; the one that was
    // accepted is not in it.
    ASSERT_EQ(s.searched.size(), 2u);
    EXPECT_NE(s.searched[0].find(notDir), std::string::npos);
    EXPECT_NE(s.searched[0].find("not a directory"), std::string::npos);
    EXPECT_NE(s.searched[1].find(exeDir() + "/resources"), std::string::npos);
}

TEST_F(Candidates, NoneFoundReportsEveryPlaceAndKeepsTheWorkingDirectory)
{
    const std::string missing = fromEnv.file("missing");
    std::filesystem::remove(exe.file("resources"));
    // Removes only the last directory, which works because it is empty.
    std::filesystem::remove(installDir());
    const OS::ResourceSearch s = OS::FindResourcesDirectory(missing.c_str(), exeDir(), installDir());
    // An empty directory is the sign that nothing was found; entering then prints the places and
    // returns 1.
    EXPECT_EQ(s.directory, "");
    const auto before = std::filesystem::current_path();
    testing::internal::CaptureStderr();
    EXPECT_EQ(OS::EnterResourcesDirectory(s), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::filesystem::current_path(), before);
    for (const std::string& place : {missing, exeDir() + "/resources", installDir()})
        EXPECT_NE(err.find(place), std::string::npos) << place << " in " << err;
}

TEST_F(Candidates, EnteringChangesTheWorkingDirectory)
{
    const auto before = std::filesystem::current_path();
    EXPECT_EQ(OS::EnterResourcesDirectory(OS::FindResourcesDirectory(envDir().c_str(), "", "")), 0);
    // The system reports the current directory with symbolic links resolved, so the expected path
    // needs the same treatment.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(envDir()));
    // Has to happen before the fixture deletes its directories, or the process would be left in
    // one that no longer exists.
    std::filesystem::current_path(before);
}

TEST(Startup, ExecutableDirectoryHoldsThisTest)
{
    const std::string dir = OS::ExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    // Ties the test to its program name: the binary must be called test_os.
    EXPECT_TRUE(std::filesystem::exists(dir + "/test_os"));
    EXPECT_NE(std::string(OS::InstallDataDirectory()).find("/share/vortelia"), std::string::npos);
}

struct ArgsCase {
    std::vector<std::string> in;
    std::vector<std::string> out;
};

// Puts a space after each argument, which label turns into an underscore: vortelia and -psn print
// as vortelia_-psn_.
void PrintTo(const ArgsCase& c, std::ostream* os)
{
    *os << TestLabel::label([&] { std::string s; for (const auto& a : c.in) s += a + " "; return s; }());
}


class LaunchArguments : public testing::TestWithParam<ArgsCase> {};

TEST_P(LaunchArguments, PsnIsDropped)
{
    // The copies supply writable characters for argv and must outlive the pointers into them.
    std::vector<std::string> storage = GetParam().in;
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    // Like the argv of main, the array ends with a null pointer that the count leaves out.
    argv.push_back(nullptr);
    const int argc = OS::DropLaunchArguments(static_cast<int>(storage.size()), argv.data());
    std::vector<std::string> got(argv.begin(), argv.begin() + argc);
    EXPECT_EQ(got, GetParam().out);
    // Closing the gap must move the terminating null along with the arguments.
    EXPECT_EQ(argv[argc], nullptr);
}

// Arguments that begin with -psn are dropped and the others keep their order; -ps is too short to
// match. The first one is the program name and stays even when it looks like -psn_self.
INSTANTIATE_TEST_SUITE_P(Cases, LaunchArguments,
    testing::Values(ArgsCase{{"vortelia"}, {"vortelia"}},
        ArgsCase{{"vortelia", "-psn_0_12345"}, {"vortelia"}},
        ArgsCase{{"vortelia", "-psn"}, {"vortelia"}},
        ArgsCase{{"vortelia", "-ps", "x"}, {"vortelia", "-ps", "x"}},
        ArgsCase{{"vortelia", "a", "-psn_1", "b"}, {"vortelia", "a", "b"}},
        ArgsCase{{"-psn_self"}, {"-psn_self"}}));

// Kept outside the function because the entry is passed by name and has no object to count in. The
// test resets it before use.
int entryCalls = 0;
int countingEntry(int argc, char**)
{
    ++entryCalls;
    // Carries the argument count in the return value, so one comparison checks both.
    return 40 + argc;
}

TEST_F(Candidates, RunGameCallsTheEntryInTheResourcesDirectory)
{
    const auto before = std::filesystem::current_path();
    // Must be created before the variable is set, so that the earlier value is what gets restored.
    TestSupport::ScopedEnvironment environment{"VORTELIA_RESOURCES"};
    setenv("VORTELIA_RESOURCES", envDir().c_str(), 1);
    std::string a0 = "vortelia", a1 = "-psn_0_1";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    entryCalls = 0;
    // Two arguments go in and -psn_0_1 is dropped, so the entry sees one and returns 40 + 1 = 41,
    // which RunGame passes on.
    EXPECT_EQ(OS::RunGame(2, argv, countingEntry), 41);
    EXPECT_EQ(entryCalls, 1);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(envDir()));
    std::filesystem::current_path(before);
}

} // namespace
