/*
 * Checks that DisplayMessageBox prints title and message to standard error, and that with a
 * display set it also hands them to an external xmessage program. That program is replaced by a
 * shell script placed on PATH, which records its arguments and its input in files. The tests
 * compare those files and the captured standard error with the exact texts that went in.
 */
#include "os/MessageBox.h"

#include "support/Environment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

using TestSupport::TempDir;

// Sets DISPLAY, PATH and the fake's log for one test, and restores them.
class AlertEnvironment : public testing::Test {
protected:
    // Tests start without a desktop; those that want the window set DISPLAY again.
    void SetUp() override { unsetenv("DISPLAY"); }
    // A stand-in for the alert program that records what it was given.
    void installFake()
    {
        // The script stores its arguments one per line, then its standard input. The pause before
        // the done file makes a caller that does not wait return while that file is still missing.
        const std::string script = bin.write("xmessage",
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ALERT_LOG.args\"\n"
            "cat > \"$ALERT_LOG.in\"\n"
            "sleep 0.2\n"
            "echo done > \"$ALERT_LOG.done\"\n");
        chmod(script.c_str(), 0755);
        // The search has to get past a missing directory and an empty entry before it reaches the
        // fake. The fake's directory precedes the system ones, so an installed xmessage is not
        // started, while the script still finds cat and sleep.
        setenv("PATH", ("/nonexistent::" + bin.path() + ":/usr/bin:/bin").c_str(), 1);
        setenv("ALERT_LOG", work.file("log").c_str(), 1);
        setenv("DISPLAY", ":97", 1);
    }

    TestSupport::ScopedEnvironment environment{"DISPLAY", "PATH", "ALERT_LOG"};
    TempDir bin;
    TempDir work;
};

// Good for ASCII only, one wide character per byte; the non-ASCII test uses wide literals instead.
std::wstring widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

TEST_F(AlertEnvironment, WithoutADesktopTheTextsGoToStandardError)
{
    // Shell syntax and printf directives such as %s and %n must come out as plain characters.
    const std::string title = "Vortelia cannot start; $(touch pwned) `id` | & > <";
    const std::string message = "-rf \"quoted\" 'single' \\ $HOME\nsecond line %s %n";
    testing::internal::CaptureStderr();
    OS::DisplayMessageBox(widen(title).c_str(), widen(message).c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), title + "\n" + message + "\n");
}

TEST_F(AlertEnvironment, NonAsciiTextsAreUtf8)
{
    testing::internal::CaptureStderr();
    OS::DisplayMessageBox(L"Vortelia kann nicht starten", L"Grafiktreiber \u00FCberpr\u00FCfen \U0001F681");
    // The literals are split because a hex escape takes in all hex digits that follow: the b of
    // berpr would otherwise join the escape.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "Vortelia kann nicht starten\nGrafiktreiber \xC3\xBC" "berpr\xC3\xBC" "fen \xF0\x9F\x9A\x81\n");
}

TEST_F(AlertEnvironment, TheWindowGetsTheTextsVerbatimAndNoShellRuns)
{
    installFake();
    // If a shell evaluated either text, one of the touch commands would create this file.
    const std::string trap = work.file("pwned");
    const std::string title = "-title $(touch " + trap + ") `touch " + trap + "`; touch " + trap;
    const std::string message = "-file /etc/passwd\n$(touch " + trap + ") | touch " + trap + " && \"x\" 'y'";
    testing::internal::CaptureStderr();
    OS::DisplayMessageBox(widen(title).c_str(), widen(message).c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), title + "\n" + message + "\n");

    // Returned only after the window program had finished.
    EXPECT_TRUE(std::filesystem::exists(work.file("log.done")));
    EXPECT_FALSE(std::filesystem::exists(trap));
    const std::string args = TestSupport::readFile(work.file("log.args"));
    // The whole title is one argument after the -title option, even though it begins with -title
    // itself.
    EXPECT_NE(args.find("-title\n" + title + "\n"), std::string::npos) << args;
    // The file name - makes the program read the message from standard input, which keeps it off
    // the command line.
    EXPECT_NE(args.find("-file\n-\n"), std::string::npos) << args;
    EXPECT_EQ(args.find(message), std::string::npos) << "message must not be an argument";
    // The input has no added line break, unlike the copy on standard error.
    EXPECT_EQ(TestSupport::readFile(work.file("log.in")), message);
}

TEST_F(AlertEnvironment, DesktopWithoutTheProgramOnlyPrints)
{
    setenv("DISPLAY", ":97", 1);
    // PATH holds just an empty directory, so the program is looked for and not found.
    setenv("PATH", bin.path().c_str(), 1);
    testing::internal::CaptureStderr();
    OS::DisplayMessageBox(L"T", L"M");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "T\nM\n");
}

TEST_F(AlertEnvironment, AProgramThatFailsToStartDoesNotHurtTheGame)
{
    installFake();
    // Not executable as a program: exec fails and the child leaves at once.
    bin.write("xmessage", "\x7f" "ELF garbage");
    // One mebibyte is more than a pipe normally holds. With no reader left, writing must neither
    // block nor end this process by a signal.
    std::string big(1 << 20, 'x');
    testing::internal::CaptureStderr();
    OS::DisplayMessageBox(L"T", widen(big).c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    // Two bytes for T and its line break, the message, and one final line break.
    EXPECT_EQ(err.size(), 2 + big.size() + 1);
}

} // namespace
