// Special folders from the XDG variables and the user's documents folder.
#include "zub/SpecialFolder.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using OrxTest::CScopedEnv;

// An empty optional leaves the variable unset, which is a different input from an empty string.
struct FolderCase
{
    std::optional<std::string> dataDirs;
    std::optional<std::string> configHome;
    std::optional<std::string> home;
    int id;
    std::string expected;
};

TEST(SpecialFolder, MapsTheIdsToTheXdgFolders)
{
    const std::nullopt_t unset = std::nullopt;
    // Id 35 takes the first absolute entry of the list: "relative/share::/abs/share" skips a
    // relative and an empty entry. Id 26 takes an absolute config home, else ".config" below an
    // absolute home, else nothing. A trailing slash is dropped, yet the home "/" still gives
    // "/.config".
    const FolderCase cases[] = {
        {"/opt/x/share:/usr/share", unset, "/home/u", 35, "/opt/x/share"},
        {"/opt/x/share/:/usr/share", unset, "/home/u", 35, "/opt/x/share"},
        {"/only", unset, "/home/u", 35, "/only"},
        {unset, unset, "/home/u", 35, "/usr/local/share"},
        {"", unset, "/home/u", 35, "/usr/local/share"},
        {"relative/share::/abs/share", unset, "/home/u", 35, "/abs/share"},
        {unset, "/cfg/home", "/home/u", 26, "/cfg/home"},
        {unset, "/cfg/home/", "/home/u", 26, "/cfg/home"},
        {unset, unset, "/home/u", 26, "/home/u/.config"},
        {unset, "", "/home/u/", 26, "/home/u/.config"},
        {unset, "relative", "/home/u", 26, "/home/u/.config"},
        {unset, unset, "/", 26, "/.config"},
        {unset, unset, unset, 26, ""},
        {unset, unset, "relative/home", 26, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " data=" + c.dataDirs.value_or("<unset>") + " config=" +
                     c.configHome.value_or("<unset>") + " home=" + c.home.value_or("<unset>"));
        // All three variables are set or unset in every case, so the result doesn't hang on the
        // environment the tests run in.
        CScopedEnv dataDirs("XDG_DATA_DIRS", c.dataDirs);
        CScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
        CScopedEnv home("HOME", c.home);
        EXPECT_EQ(Zub::GetSpecialFolder(c.id), c.expected);
    }
}

TEST(SpecialFolder, CommonDocumentsIsTheUsersDocumentsFolder)
{
    OrxTest::CTempDir temp;
    CScopedEnv home("HOME", temp.path());
    // Keeps the real user's folder settings out of the test. The settings file doesn't exist yet,
    // so the first lookup falls back to "Documents" below the home.
    CScopedEnv configHome("XDG_CONFIG_HOME", temp.file("config"));
    EXPECT_EQ(Zub::GetSpecialFolder(Zub::SPECIAL_FOLDER_COMMON_DOCUMENTS), temp.path() + "/Documents");

    // The user's own choice of documents folder is honoured.
    temp.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // The file appeared after the first lookup, so an answer remembered from then would fail here.
    EXPECT_EQ(Zub::GetSpecialFolder(46), temp.path() + "/Papers");
}

// Without a usable home there is no documents folder: neither one below the
// root folder nor one relative to the working directory.
TEST(SpecialFolder, CommonDocumentsIsEmptyWithoutAUsableHome)
{
    CScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
    for (const std::optional<std::string>& home : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>("relative/home")}) {
        CScopedEnv scopedHome("HOME", home);
        EXPECT_EQ(Zub::GetSpecialFolder(46), "") << home.value_or("<unset>");
    }
}

TEST(SpecialFolder, UnknownIdsGiveAnEmptyPath)
{
    // Includes the direct neighbours of 26, 35 and 46, and 35 with a higher bit set, which must
    // not be masked off to give 35's folder.
    for (int id : {0, -1, 5, 25, 27, 36, 45, 47, 0x8000 | 35, 1000000})
        EXPECT_EQ(Zub::GetSpecialFolder(id), "") << id;
}

} // namespace
