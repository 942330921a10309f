/*
 * Runs the configurator on temporary folders that hold a device property file and the plugin files
 * it lists, and checks what ends up in the environment. Tests write XML, call the failure helper,
 * which turns an exception of the run into text, and compare that text, the captured log records,
 * the registered devices or the journal written by the fakes. The environment is shared by the
 * whole process, so a second run in the same test starts from what the first one left behind. The
 * last part repeats the run on a small stack with one file nested thousands of levels deep.
 */
#include "orlix/core/BremaEnvironmentConfigurator.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/IoChannelRegistry.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem.hpp>
#include <boost/property_tree/exceptions.hpp>
#include <gmock/gmock.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pt = boost::property_tree;
using namespace OrxTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ConfiguratorFolderTest : public CEnvironmentTestBase
{
protected:
    void SetUp() override
    {
        CEnvironmentTestBase::SetUp();
        connectFakeFactories();
    }

    // What configureEnvironment throws as E, or "" when it succeeds.
    template <class E> static std::string failure(const std::string& folder)
    {
        // A new configurator is made for each call, so between two calls in a test it is the
        // environment and the folder that carry state over.
        return messageOf<E>(
            [&] { Orx::CBremaEnvironmentConfigurator().configureEnvironment(folder); });
    }

    static std::vector<std::string> devices()
    {
        // The names come back sorted, not in order of creation: below, Z is created before Y and
        // the list still reads Y, Z.
        return environment()->deviceRegistry().getAllNames();
    }

    // gtest builds a new fixture object for each test, so each test gets its own folder. Within a
    // test, files can be rewritten between two runs.
    CTempDir m_dir;
};

// Builds a list with a single device. The name goes in unescaped, so it must not contain
// characters that XML treats specially.
std::string deviceList(const std::string& name)
{
    return "<DeviceList><Device Name=\"" + name +
           "\"><Type>Test::CFakeDevice</Type></Device>"
           "</DeviceList>";
}

// Counts how often files are opened, as the kernel reports it.
class COpenCounter
{
public:
    // Non-blocking mode is what lets take() end: once the queue is drained, read returns -1
    // instead of waiting for the next event. If inotify_init1 fails, m_fd stays negative and
    // watch() returns false.
    COpenCounter() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~COpenCounter()
    {
        // Closing the descriptor also drops the watches that were added to it.
        if (m_fd >= 0)
            close(m_fd);
    }
    // A copy would hold the same descriptor and close it a second time, so copying is switched
    // off.
    COpenCounter(const COpenCounter&) = delete;
    COpenCounter& operator=(const COpenCounter&) = delete;

    // Returns false when either inotify call has failed; the tests then print errno. The file must
    // already exist, because inotify looks the path up at once and watches what it finds there.
    bool watch(const std::string& file)
    {
        return m_fd >= 0 && inotify_add_watch(m_fd, file.c_str(), IN_OPEN) >= 0;
    }

    // Openings reported since the last call.
    int take()
    {
        int opened = 0;
        // The kernel writes events back to back, and the cast below needs the buffer aligned like
        // inotify_event. A watch on a file itself gives events without a name, 16 bytes each, so
        // one read can return up to 256 of them.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = read(m_fd, buffer, sizeof buffer);
            // A drained queue shows up as -1 with EAGAIN. Any other read error ends the loop in
            // the same way, with the count reached so far.
            if (length <= 0)
                return opened;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // Records for a removed watch or an overflowing queue carry other bits and add
                // nothing.
                opened += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                // The next event starts after the fixed header and the len bytes of name that may
                // follow it.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
};

} // namespace

TEST_F(ConfiguratorFolderTest, FolderMustBeADirectory)
{
    CLogCapture exceptionLog("ExceptionLogger");
    const std::string file = m_dir.write("plain.txt", "x");
    // The first path exists but is a regular file, the second does not exist at all. Both are
    // refused with the same message.
    for (const std::string& folder : {file, m_dir.file("missing")}) {
        const std::string expected = "Configuration path path " + folder + " is not a directory.";
        EXPECT_EQ(failure<Orx::CConfigurationException>(folder), expected);
        // The capture runs across both rounds. The count is still 1 because each message contains
        // its own path.
        EXPECT_EQ(exceptionLog.count("Exception CConfigurationException thrown: " + expected), 1);
    }
    // SetUp has connected the fake factories, yet none is registered: the refusal comes before
    // factory registration starts.
    EXPECT_TRUE(environment()->getDeviceFactoryRegistry().isEmpty());
}

TEST_F(ConfiguratorFolderTest, DevicePropertyFileMustExist)
{
    CLogCapture exceptionLog("ExceptionLogger");
    const std::string expected =
        "Device property file " + m_dir.path() + "/device_properties.xml does not exist.";
    EXPECT_EQ(failure<Orx::CConfigurationException>(m_dir.path()), expected);
    // This has to be counted before the next run below, which throws the same text and would add a
    // second record.
    EXPECT_EQ(exceptionLog.count("Exception CConfigurationException thrown: " + expected), 1);
    EXPECT_TRUE(environment()->getDeviceFactoryRegistry().isEmpty());
    // A trailing separator is not doubled.
    EXPECT_EQ(failure<Orx::CConfigurationException>(m_dir.path() + "/"),
              "Device property file " + m_dir.path() + "/device_properties.xml does not exist.");

    // A folder of that name passes the check and fails in the XML reader.
    boost::filesystem::create_directory(m_dir.file("device_properties.xml"));
    EXPECT_THAT(failure<pt::xml_parser_error>(m_dir.path()), HasSubstr("cannot open file"));
}

TEST_F(ConfiguratorFolderTest, AddsPluginFilesInListOrderAfterTheDeviceProperties)
{
    // The element names inside the plugin list do not matter, P and Q are both taken as entries.
    // The XML comment in front of them is not mistaken for one.
    m_dir.write("device_properties.xml",
                devicePropertiesXml(deviceList("Z"), "<!-- first a, then b --><P>a</P><Q>b</Q>"));
    m_dir.write("a.xml", pluginXml(deviceList("Y")));
    m_dir.write("b.xml", pluginXml(deviceList("X")));
    CLogCapture log("CApiLogger");

    EXPECT_EQ(failure<std::exception>(m_dir.path()), "");

    // The device names run against the reading order, so Z, Y, X cannot be the result of sorting
    // by name.
    EXPECT_THAT(journal("create"),
                ElementsAre("create device Z", "create device Y", "create device X"));
    EXPECT_THAT(log.messages(),
                ElementsAre("Reading device properties from " + m_dir.file("device_properties.xml"),
                            "Reading plugin properties from " + m_dir.file("a.xml"),
                            "Reading plugin properties from " + m_dir.file("b.xml")));
}

TEST_F(ConfiguratorFolderTest, ReadsEachFileOnceAndHandsTheEnvironmentItsSubtree)
{
    const std::string deviceFile = m_dir.write(
        "device_properties.xml", devicePropertiesXml(deviceList("Z"), "<P>a</P>",
                                                     "<Environment><DataPath>d</DataPath></Environment>"));
    const std::string pluginFile = m_dir.write("a.xml", pluginXml(deviceList("Y")));
    // Watching starts after both files are written, so that writing them is not counted as an
    // opening.
    COpenCounter opened;
    ASSERT_TRUE(opened.watch(deviceFile)) << std::strerror(errno);
    ASSERT_TRUE(opened.watch(pluginFile)) << std::strerror(errno);
    std::vector<std::string> parsed;
    // The paths used in this slot start at Environment and DeviceList, so the tree it gets is the
    // one below the Orlix node, not the whole document. A get without a default throws if the path
    // is missing, so a tree with another root would fail here.
    environment()->propertiesParsed().connect(
        [&](const std::string& file, pt::ptree& tree) {
            parsed.push_back(file + ": " + tree.get<std::string>("Environment.DataPath") + " " +
                             tree.get<std::string>("DeviceList.Device.<xmlattr>.Name"));
        });

    EXPECT_EQ(failure<std::exception>(m_dir.path()), "");

    EXPECT_EQ(opened.take(), 2);
    // Two files are read but there is one entry: the signal is sent for the device property file
    // and not for the plugin file.
    EXPECT_THAT(parsed, ElementsAre(deviceFile + ": d Z"));
    EXPECT_EQ(environment()->dataPath(), "d");
    EXPECT_THAT(devices(), ElementsAre("Y", "Z"));

    // Initialising from the file alone reads it once as well.
    environment()->initializeFromFile(deviceFile, "Properties.Orlix");
    EXPECT_EQ(opened.take(), 1);
    // Y came from the plugin file and is gone now, so initialising replaces the registered
    // devices, while a plugin file adds to them.
    EXPECT_THAT(devices(), ElementsAre("Z"));
}

TEST_F(ConfiguratorFolderTest, MissingPluginFileKeepsWhatWasAddedBefore)
{
    // The list names b, but b.xml is not written. By the time it is found missing, a.xml has
    // already been applied, and a failure does not roll that back.
    m_dir.write("device_properties.xml", devicePropertiesXml(deviceList("Z"), "<P>a</P><P>b</P>"));
    m_dir.write("a.xml", pluginXml(deviceList("Y")));

    CLogCapture exceptionLog("ExceptionLogger");
    const std::string expected = "Plugin property file " + m_dir.file("b.xml") + " does not exist.";
    EXPECT_EQ(failure<Orx::CConfigurationException>(m_dir.path()), expected);
    EXPECT_EQ(exceptionLog.count("Exception CConfigurationException thrown: " + expected), 1);
    EXPECT_THAT(devices(), ElementsAre("Y", "Z"));
}

TEST_F(ConfiguratorFolderTest, PluginListIsRequiredButMayBeEmpty)
{
    m_dir.write("device_properties.xml", devicePropertiesXml(deviceList("Z"), ""));
    // This file lies in the folder but in no list. Plugin files are found through the list, not by
    // scanning the folder, so Y must not appear.
    m_dir.write("unlisted.xml", pluginXml(deviceList("Y")));
    EXPECT_EQ(failure<std::exception>(m_dir.path()), "");
    EXPECT_THAT(devices(), ElementsAre("Z"));

    // Here std::nullopt leaves the list node out altogether, while the empty string above kept the
    // node without entries. The new device name W tells this run apart from the first, which left
    // Z.
    m_dir.write("device_properties.xml", devicePropertiesXml(deviceList("W"), std::nullopt));
    EXPECT_EQ(failure<pt::ptree_bad_path>(m_dir.path()),
              "No such node (Properties.Core.PluginList)");
    // The environment was initialised from the file before the list was read.
    EXPECT_THAT(devices(), ElementsAre("W"));
}

TEST_F(ConfiguratorFolderTest, PluginFileWithoutOrlixSubtreeIsIgnored)
{
    m_dir.write("device_properties.xml", devicePropertiesXml(deviceList("Z"), "<P>a</P>"));
    // This is well-formed XML without the Orlix node. It counts as a plugin with nothing to add,
    // whereas a missing file is an error.
    m_dir.write("a.xml", "<Plugin><Other/></Plugin>");
    EXPECT_EQ(failure<std::exception>(m_dir.path()), "");
    EXPECT_THAT(devices(), ElementsAre("Z"));
}

TEST_F(ConfiguratorFolderTest, EmptyPluginEntryNamesTheFileDotXml)
{
    m_dir.write("device_properties.xml", devicePropertiesXml("", "<P></P>"));
    // The file name is the entry plus .xml, so an empty entry is neither skipped nor refused as
    // such. It fails only while .xml is missing, and the same list works once that file is
    // written.
    EXPECT_EQ(failure<Orx::CConfigurationException>(m_dir.path()),
              "Plugin property file " + m_dir.file(".xml") + " does not exist.");
    m_dir.write(".xml", pluginXml(deviceList("Y")));
    EXPECT_EQ(failure<std::exception>(m_dir.path()), "");
    EXPECT_THAT(devices(), ElementsAre("Y"));
}

TEST_F(ConfiguratorFolderTest, PluginFileNamesMustStayInTheFolder)
{
    CTempDir outside;
    // The file outside the folder really exists and holds a device, so following one of the names
    // to it would leave E in the registry.
    outside.write("evil.xml", pluginXml(deviceList("E")));
    // With an outside folder /tmp/x this gives ../x/evil, which leads to the file if both
    // temporary folders have the same parent.
    const std::string relative =
        "../" + boost::filesystem::path(outside.path()).filename().string() + "/evil";
    // The names cover a climb through the parent folder, an absolute path, two dots inside a
    // single name and a backslash as separator. As a..b shows, two dots are refused anywhere in
    // the name and not just as a path step.
    for (const std::string& name :
         {relative, outside.path() + "/evil", std::string("a..b"), std::string("sub\\evil")}) {
        m_dir.write("device_properties.xml", devicePropertiesXml("", "<P>" + name + "</P>"));
        EXPECT_EQ(failure<Orx::CConfigurationException>(m_dir.path()),
                  "Plugin property file name " + name + " is not a plain file name.");
    }
    EXPECT_TRUE(devices().empty());
}

TEST_F(ConfiguratorFolderTest, OpenConnectCloseAndOpenAgainInOneProcess)
{
    m_dir.write("device_properties.xml",
                devicePropertiesXml("<BusList><Bus Name=\"B1\"><Type>Test::CFakeBus</Type></Bus>"
                                    "</BusList>" +
                                        deviceList("D1"),
                                    ""));

    // As the bus C API opens, starts and closes, twice.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        // A shutdown drops what was connected to the environment, so the fakes are connected again
        // after it. Done the other way round, the configurator would find no factories for the two
        // types.
        environment()->shutdown();
        connectFakeFactories();
        // Removes what earlier calls have written, so that each round's journal begins with the
        // creation of B1.
        CCallJournal::instance().clear();
        EXPECT_EQ(failure<std::exception>(m_dir.path()), "");
        environment()->connect();
        environment()->requestCommunicationStateChange(
            Orx::CCommunicationStateRequest(Orx::CCommunicationStateRequest::START));
        environment()->disconnect();
        environment()->shutdown();
        // Buses are created and connected before devices, and disconnected after them. The bus
        // gets its properties before it is put into its registry, the device afterwards. The START
        // request is passed to the bus alone.
        EXPECT_THAT(journal(),
                    ElementsAre("create bus B1", "setProperties bus B1 (unregistered)",
                                "create device D1", "setProperties device D1 (registered)",
                                "connect bus B1", "connect device D1", "request bus B1 START",
                                "disconnect device D1", "disconnect bus B1", "shutdown bus B1",
                                "destroy bus B1", "destroy device D1"));
    }
}

namespace {

// count levels of <Deep> elements, for the body of a configuration.
std::string deepElements(int count)
{
    // A count of 2 gives <Deep><Deep></Deep></Deep>, and zero gives an empty string.
    std::string xml;
    for (int level = 0; level < count; ++level)
        xml += "<Deep>";
    for (int level = 0; level < count; ++level)
        xml += "</Deep>";
    return xml;
}

// Which file of the folder is nested too deep.
struct SDeepFileCase
{
    // Becomes the last part of the test name, where gtest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* deepFile;
    const char* objectsLeft; // devices registered afterwards, joined by blanks
};

// The folder fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in that base a second time.
class DeepConfigurationFileTest : public ConfiguratorFolderTest,
                                  public ::testing::WithParamInterface<SDeepFileCase>
{
};

std::string joined(const std::vector<std::string>& names)
{
    // A blank goes in front of a name only when text already holds something: Y and Z give "Y Z",
    // and an empty list gives "".
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

} // namespace

// The XML reader recurses per level; on a client's thread with a small
// stack the file is refused before it gets there.
TEST_P(DeepConfigurationFileTest, IsRefusedNamingTheFileOnASmallStack)
{
    const bool deviceFileDeep = std::string(GetParam().deepFile) == "device_properties.xml";
    // This is fifty times the limit of 100 levels named in the message. Only one of the two files
    // gets it, the other stays flat.
    const std::string deep = deepElements(5000);
    m_dir.write("device_properties.xml",
                devicePropertiesXml(deviceList("Z") + (deviceFileDeep ? deep : ""), "<P>a</P>"));
    m_dir.write("a.xml", pluginXml(deviceList("Y") + (deviceFileDeep ? "" : deep)));

    std::string text;
    // The result is stored in a local captured by reference and compared back on the normal stack,
    // so the call has to be finished when runOnSmallStack returns.
    runOnSmallStack([&] { text = failure<Orx::CConfigurationException>(m_dir.path()); });
    EXPECT_EQ(text, "Configuration file " + m_dir.file(GetParam().deepFile) +
                        " nests elements deeper than 100 levels.");
    // A device property file that is too deep is refused before anything is created, which leaves
    // no devices. With a deep a.xml the device property file has already been applied, so Z
    // remains.
    EXPECT_EQ(joined(devices()), GetParam().objectsLeft);
}

// The lambda ends the test names in DeviceProperties and PluginFile instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Files, DeepConfigurationFileTest,
    ::testing::Values(SDeepFileCase{"DeviceProperties", "device_properties.xml", ""},
                      SDeepFileCase{"PluginFile", "a.xml", "Z"}),
    [](const ::testing::TestParamInfo<SDeepFileCase>& info) { return std::string(info.param.name); });
