// Search order, separators and what counts as a match.
#include "orlix/common/FileSearcher.h"
#include "orlix/common/Exceptions.h"

#include "tests/support/TempDir.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

class FileSearcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a = dir.path() + "/A";
        b = dir.path() + "/B";
        dir.write("A/both.so", "a");
        dir.write("B/both.so", "b");
        dir.write("B/onlyB.so", "b");
        dir.write("B/sub/plugin/inner.so", "x");
    }

    std::string find(const std::string& name)
    {
        std::string result = "stale";
        searcher.findFilePath(name, &result);
        return result;
    }

    OrxTest::CTempDir dir;
    std::string a;
    std::string b;
    Orx::CFileSearcher searcher;
};

} // namespace

TEST_F(FileSearcherTest, FirstAddedFolderWins)
{
    searcher.addSearchPath(a);
    searcher.addSearchPath(b);
    EXPECT_EQ(a + "/both.so", find("both.so"));
    EXPECT_EQ(b + "/onlyB.so", find("onlyB.so"));

    searcher.clearSearchPaths();
    searcher.addSearchPath(b);
    searcher.addSearchPath(a);
    EXPECT_EQ(b + "/both.so", find("both.so"));
}

TEST_F(FileSearcherTest, TrailingSeparatorGivesOneSeparator)
{
    searcher.addSearchPath(b + "/");
    EXPECT_EQ(b + "/onlyB.so", find("onlyB.so"));
}

TEST_F(FileSearcherTest, NoMatchGivesEmptyResult)
{
    EXPECT_EQ("", find("both.so"));   // no folders
    searcher.addSearchPath(a);
    searcher.addSearchPath(dir.path() + "/missing");
    EXPECT_EQ("", find("onlyB.so"));
    searcher.addSearchPath(b);
    EXPECT_EQ(b + "/onlyB.so", find("onlyB.so"));
    searcher.clearSearchPaths();
    EXPECT_EQ("", find("onlyB.so"));
    EXPECT_EQ("", find(""));
}

TEST_F(FileSearcherTest, FoldersAndNestedNamesMatch)
{
    searcher.addSearchPath(dir.path() + "/missing");
    searcher.addSearchPath(a);
    searcher.addSearchPath(b);
    // An empty name matches the first folder that exists.
    EXPECT_EQ(a, find(""));
    // A subfolder of that name counts, and names with folder parts are
    // appended unchanged.
    EXPECT_EQ(b + "/sub", find("sub"));
    EXPECT_EQ(b + "/sub/plugin/inner.so", find("sub/plugin/inner.so"));
}

TEST_F(FileSearcherTest, LinksCount)
{
    fs::create_symlink(b + "/onlyB.so", a + "/link.so");
    searcher.addSearchPath(a);
    EXPECT_EQ(a + "/link.so", find("link.so"));
}

TEST_F(FileSearcherTest, DanglingLinkIsNoMatch)
{
    // The entry is judged by what it points to: a link to nothing is absent.
    fs::create_symlink(a + "/gone.so", a + "/onlyB.so");
    searcher.addSearchPath(a);
    searcher.addSearchPath(b);
    EXPECT_EQ(b + "/onlyB.so", find("onlyB.so"));
}

TEST_F(FileSearcherTest, ErrorsOtherThanAbsenceAreRaised)
{
    searcher.addSearchPath(a);
    searcher.addSearchPath(b);
    std::string result;
    // A name longer than the file system allows is no "not found".
    EXPECT_THROW(searcher.findFilePath(std::string(300, 'x'), &result), fs::filesystem_error);
    // Nor is a link loop, even when a later folder holds the name.
    fs::create_symlink(a + "/loop2", a + "/loop1");
    fs::create_symlink(a + "/loop1", a + "/loop2");
    fs::create_symlink(a + "/loop1", a + "/onlyB.so");
    EXPECT_THROW(searcher.findFilePath("onlyB.so", &result), fs::filesystem_error);
}

TEST_F(FileSearcherTest, AccessDeniedIsRaised)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root can enter any folder";
    dir.write("locked/x.so", "x");
    const std::string locked = dir.path() + "/locked";
    fs::permissions(locked, fs::no_perms);
    searcher.addSearchPath(locked);
    searcher.addSearchPath(b);
    std::string result;
    EXPECT_THROW(searcher.findFilePath("onlyB.so", &result), fs::filesystem_error);
    fs::permissions(locked, fs::owner_all);
}

TEST_F(FileSearcherTest, NullResultIsRefused)
{
    searcher.addSearchPath(a);
    EXPECT_THROW(searcher.findFilePath("both.so", nullptr), Orx::CNullPointerException);
}
