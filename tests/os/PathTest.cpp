/*
 * Checks path text handling, the Path class and PathIterator against real files in temporary
 * directories. Standardize works on text alone, while a Path keeps the spelling it was given and
 * compares and hashes by the standardized form. Whether a Path counts as a directory is settled
 * when it is constructed, and RelativePath depends on that. Objects returned by RelativePath and
 * RelativeStringToPath belong to the caller, so the tests hold them in unique_ptr.
 */
#include "os/Path.h"

#include "support/TempDir.h"

#include "Label.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

using TestSupport::TempDir;

// Runs the body with the working directory changed, and changes it back.
class WorkingDirectory {
public:
    // The old directory is stored by the initialiser, before the body changes it.
    explicit WorkingDirectory(const std::string& dir) : old(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    // Running in the destructor restores the directory also when a failed assertion leaves the
    // test early.
    ~WorkingDirectory() { std::filesystem::current_path(old); }

private:
    std::filesystem::path old;
};

struct StandardizeCase {
    const char* in;
    const char* out;
};

void PrintTo(const StandardizeCase& c, std::ostream* os)
{
    *os << TestLabel::label(c.in);
}


class StandardizeTest : public testing::TestWithParam<StandardizeCase> {};

TEST_P(StandardizeTest, Lexical)
{
    EXPECT_EQ(OS::Path::Standardize(GetParam().in), GetParam().out);
}

// A .. removes the name before it, so /a/b/c/../../d loses c, then b, and becomes /a/d. At the
// root there is nothing to remove and .. disappears. A trailing slash goes too, except where the
// root is all that is left.
INSTANTIATE_TEST_SUITE_P(Cases, StandardizeTest,
    testing::Values(StandardizeCase{"/a/b/c", "/a/b/c"},
        StandardizeCase{"/a//b///c", "/a/b/c"},
        StandardizeCase{"/a/./b/.", "/a/b"},
        StandardizeCase{"/a/b/../c", "/a/c"},
        StandardizeCase{"/a/b/c/../../d", "/a/d"},
        StandardizeCase{"/a/b/", "/a/b"},
        StandardizeCase{"/..", "/"},
        StandardizeCase{"/../a", "/a"},
        StandardizeCase{"/", "/"},
        StandardizeCase{"//", "/"},
        StandardizeCase{"/a/..", "/"}));

TEST(PathStandardize, LeadingTildeIsHome)
{
    const char* home = std::getenv("HOME");
    // Stops the test here, since a std::string must not be built from a null pointer below.
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(OS::Path::Standardize("~/x/../y"), OS::Path::Standardize(std::string(home) + "/y"));
    // A name from home is absolute: expanded, otherwise kept as given.
    EXPECT_EQ(OS::Path("~/a/../b").String(), OS::Path::Standardize("~") + "/a/../b");
    EXPECT_EQ(OS::Path(L"~").String(), OS::Path::Standardize("~"));
    // Only a leading tilde is special.
    EXPECT_EQ(OS::Path::Standardize("/a/~/b"), "/a/~/b");
}

class PathTree : public testing::Test {
protected:
    // The tree has two sibling packages, so that paths can lead from one directory into another.
    void SetUp() override
    {
        dir.write("maps/alpine/data.xml", "<map/>");
        dir.write("helicopters/a/data.xml", "<heli/>");
        dir.write("helicopters/common/x.png", "png");
    }
    std::string at(const std::string& rel) const { return dir.file(rel); }
    TempDir dir;
};

TEST_F(PathTree, RelativePathAgainstDirectoryAndFile)
{
    OS::Path alpine(at("maps/alpine").c_str());
    ASSERT_TRUE(alpine.IsDirectory());
    std::unique_ptr<OS::Path> data(alpine.RelativePath("data.xml"));
    EXPECT_EQ(data->String(), at("maps/alpine/data.xml"));
    EXPECT_FALSE(data->IsDirectory());
    EXPECT_TRUE(data->Exists());

    // From a directory the name is appended, but from a file it replaces the last part: data.xml
    // gives way to height.png. The target need not exist.
    std::unique_ptr<OS::Path> height(data->RelativePath("height.png"));
    EXPECT_EQ(height->String(), at("maps/alpine/height.png"));
    EXPECT_FALSE(height->Exists());
}

TEST_F(PathTree, DotDotLeavesThePackage)
{
    OS::Path heli(at("helicopters/a").c_str());
    // Relative names are resolved on joining, so no .. remains in the text.
    std::unique_ptr<OS::Path> common(heli.RelativePath("../common/x.png"));
    EXPECT_EQ(common->String(), at("helicopters/common/x.png"));
    EXPECT_TRUE(common->Exists());

    std::unique_ptr<OS::Path> wide(heli.RelativePath(L"../common/x.png"));
    EXPECT_EQ(*wide, *common);
}

TEST_F(PathTree, AbsoluteNamesAreKeptAsGiven)
{
    OS::Path heli(at("helicopters/a").c_str());
    // The spelling contains a dot, a .. and a double slash, none of which may be tidied in an
    // absolute name.
    const std::string odd = at("helicopters/./a/../common//x.png");
    std::unique_ptr<OS::Path> r(heli.RelativePath(odd.c_str()));
    EXPECT_EQ(r->String(), odd);
    EXPECT_TRUE(r->Exists());

    EXPECT_EQ(OS::Path(odd.c_str()).String(), odd);
    // Copying byte by byte is enough as long as the path is ASCII.
    const std::wstring wide(odd.begin(), odd.end());
    EXPECT_EQ(OS::Path(wide.c_str()).String(), odd);
    EXPECT_EQ(OS::Path(odd).String(), odd);
}

TEST_F(PathTree, TypeIsFixedAtConstruction)
{
    // Nothing exists under this name yet, so the object is marked as not being a directory.
    OS::Path later(at("later").c_str());
    EXPECT_FALSE(later.IsDirectory());
    EXPECT_FALSE(later.Exists());
    std::filesystem::create_directory(at("later"));
    // Exists asks the disk again, while IsDirectory keeps the answer from construction.
    EXPECT_TRUE(later.Exists());
    EXPECT_FALSE(later.IsDirectory());
    std::unique_ptr<OS::Path> r(later.RelativePath("x"));
    // Since later still counts as a file, its name is replaced by x instead of being extended.
    EXPECT_EQ(r->String(), at("x"));
}

TEST_F(PathTree, RelativeNamesJoinTheWorkingDirectory)
{
    WorkingDirectory cwd(dir.path());
    // Read back from the system rather than taken from dir, because the current directory is
    // reported with symbolic links resolved.
    const std::string base = std::filesystem::current_path().string();
    OS::Path a("maps/alpine");
    OS::Path b("maps/./alpine");
    // The part x does not exist, which does not matter since .. is resolved in the text.
    OS::Path c("maps//x/../alpine/");
    EXPECT_EQ(a.String(), base + "/maps/alpine");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == c);
    // Equal paths must have equal hashes, or an unordered_map would miss a key that was spelled
    // differently.
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_EQ(a.Hash(), c.Hash());
    EXPECT_TRUE(a.IsDirectory());

    OS::Path wide(L"maps/./alpine");
    EXPECT_EQ(wide, a);
}

TEST_F(PathTree, DirectoryAndFilePathWithOneTextAreEqual)
{
    OS::Path asDir(at("maps/alpine").c_str());
    // Removing the directory gives the second object the same text but a different type.
    std::filesystem::remove_all(at("maps/alpine"));
    OS::Path asMissing(at("maps/alpine").c_str());
    EXPECT_NE(asDir.IsDirectory(), asMissing.IsDirectory());
    EXPECT_TRUE(asDir == asMissing);
    EXPECT_EQ(OS::HashPath()(asDir), OS::HashPath()(asMissing));
}

TEST_F(PathTree, CacheKeyFindsTheSameFileByAnotherSpelling)
{
    std::unordered_map<OS::Path, int, OS::HashPath> cache;
    WorkingDirectory cwd(dir.path());
    cache.emplace(OS::Path("maps/alpine/data.xml"), 1);
    EXPECT_EQ(cache.count(OS::Path("maps/../maps/alpine/./data.xml")), 1u);
    // One letter short of the stored key, so a mere prefix must not match.
    EXPECT_EQ(cache.count(OS::Path("maps/alpine/data.xm")), 0u);
}

TEST(PathNonAscii, WideAndUtf8FormsAgree)
{
    TempDir dir;
    // The first literal ends before ber because b and e are hex digits and would become part of
    // the escape.
    dir.write("\xC3\xBC" "ber/\xF0\x9F\x9A\x81.txt", "x");
    OS::Path base(dir.path().c_str());
    std::unique_ptr<OS::Path> narrow(base.RelativePath("\xC3\xBC" "ber/\xF0\x9F\x9A\x81.txt"));
    std::unique_ptr<OS::Path> wide(base.RelativePath(L"\u00FCber/\U0001F681.txt"));
    EXPECT_EQ(*narrow, *wide);
    EXPECT_TRUE(wide->Exists());
}

TEST(PathStart, SameObjectAfterChdir)
{
    // The pointer is shared and not deleted here. The start directory must not follow later
    // changes of the working directory.
    OS::Path* first = OS::Path::GetStartPath();
    const std::string text = first->String();
    TempDir dir;
    {
        WorkingDirectory cwd(dir.path());
        EXPECT_EQ(OS::Path::GetStartPath(), first);
        EXPECT_EQ(OS::Path::GetStartPath()->String(), text);
    }
    EXPECT_TRUE(first->IsDirectory());
}

struct RelativeStringCase {
    const char* from;
    const char* to;
    const char* expected;
};

void PrintTo(const RelativeStringCase& c, std::ostream* os)
{
    *os << TestLabel::label(std::string(c.from) + "->" + c.to);
}


class RelativeStringTest : public testing::TestWithParam<RelativeStringCase> {};

TEST_P(RelativeStringTest, WayFromTheFilesDirectory)
{
    OS::Path from{std::string(GetParam().from)};
    OS::Path to{std::string(GetParam().to)};
    // The result is an array that the caller has to release with delete[], which this pointer type
    // does.
    std::unique_ptr<char[]> text(from.RelativeStringToPath(&to));
    EXPECT_STREQ(text.get(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelativeStringTest,
    testing::Values(RelativeStringCase{"/r/m/model.vtlm", "/r/m/tex.png", "tex.png"},
        RelativeStringCase{"/r/m/model.vtlm", "/r/m/sub/tex.png", "sub/tex.png"},
        RelativeStringCase{"/r/m/model.vtlm", "/r/common/tex.png", "../common/tex.png"},
        RelativeStringCase{"/r/a/b/model.vtlm", "/x/tex.png", "../../../x/tex.png"},
        RelativeStringCase{"/model.vtlm", "/r/tex.png", "r/tex.png"}));

TEST(RelativeString, LongWayIsReturnedWhole)
{
    std::string deep = "/r";
    // The start lies 400 directories below /r, so the answer is 400 times ../ plus t.png, 1205
    // characters in all.
    for (int i = 0; i < 400; ++i)
        deep += "/dir";
    OS::Path from{deep + "/model.vtlm"};
    OS::Path to{std::string("/r/t.png")};
    std::unique_ptr<char[]> text(from.RelativeStringToPath(&to));
    std::string expected;
    for (int i = 0; i < 400; ++i)
        expected += "../";
    expected += "t.png";
    EXPECT_EQ(std::string(text.get()), expected);
}

// Collects names relative to dir and adds a slash to directories, so that one list comparison
// covers order, text and type.
std::vector<std::string> listAll(OS::Path& dir, bool recursive)
{
    std::vector<std::string> seen;
    OS::PathIterator it(&dir, recursive);
    const std::string prefix = dir.String() + "/";
    while (OS::Path* p = it.GetNextPath()) {
        EXPECT_EQ(p->String().compare(0, prefix.size(), prefix), 0) << p->String();
        seen.push_back(p->String().substr(prefix.size()) + (p->IsDirectory() ? "/" : ""));
    }
    // Asking again after the end must give null again.
    EXPECT_EQ(it.GetNextPath(), nullptr);
    return seen;
}

TEST(PathIterator, FlatListingIsSortedAndSkipsDescendants)
{
    TempDir dir;
    dir.write("maps/zeta/data.xml", "");
    dir.write("maps/alpha/data.xml", "");
    dir.write("maps/alpha/deep/x", "");
    dir.write("maps/.hidden", "");
    dir.write("maps/Beta", "");
    OS::Path maps(dir.file("maps").c_str());
    // The order is by byte value: the dot comes before capitals and capitals before small letters.
    // What lies inside alpha and zeta is left out.
    EXPECT_EQ(listAll(maps, false), (std::vector<std::string>{".hidden", "Beta", "alpha/", "zeta/"}));
}

TEST(PathIterator, RecursiveListingVisitsChildrenAfterTheirDirectory)
{
    TempDir dir;
    dir.write("d/a/x", "");
    dir.write("d/a/b/y", "");
    dir.write("d/c", "");
    OS::Path d(dir.file("d").c_str());
    // The walk goes depth first: b and its content come before x, the next name in a.
    EXPECT_EQ(listAll(d, true), (std::vector<std::string>{"a/", "a/b/", "a/b/y", "a/x", "c"}));
}

TEST(PathIterator, RecursionDoesNotFollowLinkedDirectories)
{
    TempDir dir;
    dir.write("d/a/x", "");
    // The link leads back to its own ancestor, so following it would not end. It is listed as a
    // directory but not entered.
    std::filesystem::create_directory_symlink(dir.file("d"), dir.file("d/a/loop"));
    OS::Path d(dir.file("d").c_str());
    EXPECT_EQ(listAll(d, true), (std::vector<std::string>{"a/", "a/loop/", "a/x"}));
}

// A missing directory and a plain file are treated alike: the first call already returns null.
TEST(PathIterator, UnreadableDirectoryEndsAtOnce)
{
    TempDir dir;
    OS::Path missing(dir.file("nothing").c_str());
    OS::PathIterator it(&missing, false);
    EXPECT_EQ(it.GetNextPath(), nullptr);
    OS::Path file(dir.write("f", "x").c_str());
    OS::PathIterator onFile(&file, false);
    EXPECT_EQ(onFile.GetNextPath(), nullptr);
}

} // namespace
