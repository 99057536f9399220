// The start-up check of the graphics driver, run in a child process whose
// driver is told to hide the vertex-buffer extension.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "GlTestEnvironment.h"
#include "support/TempDir.h"

namespace {

const char* const childFlag = "VORTELIA_GRA_STARTUP_CHILD";

// Only meaningful inside the child started below; there it opens the
// renderer, which must end the process itself.
TEST(StartupChild, OpensTheRenderer)
{
    if (std::getenv(childFlag) == nullptr)
        GTEST_SKIP() << "runs only as the child of MissingExtension";
    GraTest::SharedRenderer();
    std::fputs("renderer returned\n", stderr);
    std::exit(0);
}

TEST(MissingExtension, AlertsOnStandardErrorAndExitsWithOne)
{
    TestSupport::TempDir dir;
    const std::string errors = dir.file("stderr.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(childFlag, "1", 1);
        setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_buffer_object", 1);
        // No alert window in a test: the alert program is looked up on PATH.
        setenv("PATH", "/nonexistent", 1);
        if (!freopen(errors.c_str(), "w", stderr))
            _exit(99);
        execl("/proc/self/exe", "test_gra", "--gtest_filter=StartupChild.OpensTheRenderer", nullptr);
        _exit(98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string text = TestSupport::readFile(errors);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_NE(text.find("Vortelia cannot start"), std::string::npos) << text;
    EXPECT_NE(text.find("Your graphics driver lacks some features Vortelia needs."), std::string::npos) << text;
    EXPECT_EQ(text.find("renderer returned"), std::string::npos) << text;
}

} // namespace
