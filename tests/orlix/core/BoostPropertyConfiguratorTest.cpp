/*
 * Feeds small XML documents to the configurator and checks what it builds through three witnesses:
 * the registries, a journal in which the fake objects record their creation, configuration and
 * destruction, and the captured log. The tests follow an entry from its list through the factory
 * to registration and setProperties, first for plain entries, then for channel templates, then for
 * failures. Later tests read the tree from files, copy the configurator and check the messages for
 * values that do not convert. Small helpers write the XML for one bus, device or channel.
 */
#include "orlix/core/BoostPropertyConfigurator.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/IoChannelRegistry.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <boost/property_tree/exceptions.hpp>
#include <gmock/gmock.h>

namespace pt = boost::property_tree;
using namespace OrxTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ConfiguratorTest : public CEnvironmentTestBase
{
protected:
    void SetUp() override
    {
        CEnvironmentTestBase::SetUp();
        // Must happen before a test calls configure, because an entry whose Type has no factory
        // ends the walk with an exception.
        registerFakeFactories();
    }

    // Configures the lists of an environment subtree directly, as the
    // environment does after it has registered its factories.
    static void configure(const std::string& body)
    {
        // The function is static, so tests can call it from lambdas that capture nothing.
        pt::ptree tree = orlixTree(body);
        Orx::CBoostPropertyConfigurator reader(tree);
        reader.configure();
    }

    static std::vector<std::string> channelNames()
    {
        return environment()->ioChannelRegistry().getAllNames();
    }
};

// The extra text goes in unchanged as further child elements. Buses and devices carry their name
// in an attribute here.
std::string bus(const std::string& name, const std::string& extra = "")
{
    return "<Bus Name=\"" + name + "\"><Type>Test::CFakeBus</Type>" + extra + "</Bus>";
}

std::string device(const std::string& name, const std::string& extra = "")
{
    return "<Device Name=\"" + name + "\"><Type>Test::CFakeDevice</Type>" + extra + "</Device>";
}

// Channels carry their name in a ChannelName element, not in an attribute like the two helpers
// above.
std::string channel(const std::string& name, const std::string& extra = "")
{
    return "<Channel><Type>Test::CFakeChannel</Type><ChannelName>" + name + "</ChannelName>" +
           extra + "</Channel>";
}

} // namespace

TEST_F(ConfiguratorTest, BuildsBusesThenDevicesThenChannelsWhateverTheDocumentOrder)
{
    // Channels and devices come first in the document and refer to objects
    // listed after them.
    configure("<ChannelList>" + channel("C1", "<Device>D1</Device>") +
              "</ChannelList>"
              "<DeviceList>" +
              device("D1", "<Bus>B1</Bus>") +
              "</DeviceList>"
              "<BusList>" +
              bus("B1") + "</BusList>");

    // The journal also shows a difference between the kinds: a bus is configured before it is
    // registered, a device or channel after. This decides what remains when setProperties throws.
    EXPECT_THAT(journal(),
                ElementsAre("create bus B1", "setProperties bus B1 (unregistered)",
                            "create device D1", "setProperties device D1 (registered)",
                            "create channel C1", "setProperties channel C1 (registered)"));
    // The device names its bus only as text, and the bus is listed later in the document. The
    // reference resolves because all buses are built first.
    EXPECT_EQ(environment()->deviceRegistry().get("D1")->getBus(),
              environment()->busRegistry().get("B1"));
}

TEST_F(ConfiguratorTest, KeepsDocumentOrderWithinAList)
{
    // The names are out of alphabetical order, so a walk that sorted them would fail here.
    configure("<DeviceList>" + device("Zeta") + device("Alpha") + device("Mid") + "</DeviceList>");

    EXPECT_THAT(journal("create"),
                ElementsAre("create device Zeta", "create device Alpha", "create device Mid"));
}

TEST_F(ConfiguratorTest, ReportsMissingListsInOrderAndEmptyListsNotAtAll)
{
    CLogCapture log("CfgLogger");
    configure("");
    // A missing list is logged and skipped, and the walk goes on to the next one.
    EXPECT_THAT(log.messages(), ElementsAre("No BusList", "No DeviceList", "No ChannelList"));

    // Without this the three messages of the first pass would still be there for the check below.
    log.clear();
    configure("<BusList/><DeviceList/><ChannelList/>");
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(journal().empty());
}

TEST_F(ConfiguratorTest, SkipsCommentsAndTakesAnyOtherElementAsEntry)
{
    pt::ptree tree = orlixTree("<DeviceList>" + device("D1") + "</DeviceList>");
    pt::ptree& list = tree.get_child("DeviceList");
    // Property trees hold XML comments under this key. Adding the node by hand puts a comment in
    // the list whatever the parser does with comments in the text.
    list.add("<xmlcomment>", " not a device ");
    pt::ptree oddlyNamed;
    oddlyNamed.put("Type", FakeDeviceType);
    oddlyNamed.put("DeviceName", "D2");
    // The key of an entry does not matter, only its contents: this one is built as a device
    // because it stands in DeviceList and has a Type. Its name comes from a DeviceName element
    // instead of the Name attribute.
    list.add_child("Whatever", oddlyNamed);

    Orx::CBoostPropertyConfigurator reader(tree);
    reader.configure();

    EXPECT_THAT(environment()->deviceRegistry().getAllNames(), ElementsAre("D1", "D2"));
}

// ---------------------------------------------------------------------------
// Channel templates

namespace {

// The attributes are pasted into the Channel tag. Each expected channel is written as its name, a
// blank and its probe text, which is how the journal ends its create entry.
struct TemplateCase
{
    const char* name;
    const char* attributes;
    std::vector<std::string> channels; // in creation order
};

// Test names and GetParam() show the case name, not the bytes of the struct,
// so CTest names stay readable and the same from run to run.
void PrintTo(const TemplateCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes WithParamInterface rather than TestWithParam because the fixture already derives from the
// test base class, which may be inherited only once.
class ChannelTemplateTest : public ConfiguratorTest,
                            public ::testing::WithParamInterface<TemplateCase>
{
};

} // namespace

TEST_P(ChannelTemplateTest, ExpandsVariablesPerChannel)
{
    const TemplateCase& c = GetParam();
    // The probe shows the four variables side by side, so one string per channel checks them all.
    configure(std::string("<ChannelList><Channel ") + c.attributes +
              "><Type>Test::CFakeChannel</Type><ChannelName>AIn$Index$</ChannelName>"
              "<Probe>$Count$/$Index$/$Count1$/$Index1$</Probe></Channel></ChannelList>");

    std::vector<std::string> created;
    // Cuts the prefix off, so that "create channel AIn1 Probe=0/1/1/2" leaves "AIn1
    // Probe=0/1/1/2". Comparing whole vectors then checks the number and the order of the channels
    // too.
    for (const std::string& entry : journal("create channel")) {
        created.push_back(entry.substr(std::string("create channel ").size()));
    }
    EXPECT_EQ(created, c.channels);
    // Each channel was configured from its own expanded copy of the entry.
    for (const std::string& channelAndProbe : c.channels) {
        // The registration mark stands between name and probe in this journal entry, so the
        // expected text is split at its first blank. The second part keeps that blank. This works
        // as long as channel names contain none.
        const std::size_t blank = channelAndProbe.find(' ');
        const std::string entry = "setProperties channel " + channelAndProbe.substr(0, blank) +
                                  " (registered)" + channelAndProbe.substr(blank);
        EXPECT_TRUE(CCallJournal::instance().contains(entry)) << entry;
    }
}

// The counter runs from 0 in steps of Step while it is below Count. $Count$ is the counter,
// $Index$ is Start plus the counter, and the names ending in 1 are one higher. With Start 10 the
// third channel has counter 2, which gives 2/12/3/13. With Step 2 the counters are 0, 2 and 4 for
// a Count of 6 as well as 5. Step defaults to 1 and Start to 0, which an unreadable Start also
// becomes. A Count of 0 or less creates nothing, even with Step 0.
INSTANTIATE_TEST_SUITE_P(
    Templates, ChannelTemplateTest,
    ::testing::Values(
        TemplateCase{"Start1",
                     "Count=\"4\" Start=\"1\"",
                     {"AIn1 Probe=0/1/1/2", "AIn2 Probe=1/2/2/3", "AIn3 Probe=2/3/3/4",
                      "AIn4 Probe=3/4/4/5"}},
        TemplateCase{"Start10",
                     "Count=\"4\" Start=\"10\"",
                     {"AIn10 Probe=0/10/1/11", "AIn11 Probe=1/11/2/12", "AIn12 Probe=2/12/3/13",
                      "AIn13 Probe=3/13/4/14"}},
        // Count bounds the counter, it is not the number of channels.
        TemplateCase{"Step2CountEven",
                     "Count=\"6\" Step=\"2\"",
                     {"AIn0 Probe=0/0/1/1", "AIn2 Probe=2/2/3/3", "AIn4 Probe=4/4/5/5"}},
        TemplateCase{"Step2CountOdd",
                     "Count=\"5\" Step=\"2\"",
                     {"AIn0 Probe=0/0/1/1", "AIn2 Probe=2/2/3/3", "AIn4 Probe=4/4/5/5"}},
        TemplateCase{"NegativeStart",
                     "Count=\"3\" Start=\"-2\"",
                     {"AIn-2 Probe=0/-2/1/-1", "AIn-1 Probe=1/-1/2/0", "AIn0 Probe=2/0/3/1"}},
        TemplateCase{"BlanksAndBadStart",
                     "Count=\" 2 \" Start=\"x\"",
                     {"AIn0 Probe=0/0/1/1", "AIn1 Probe=1/1/2/2"}},
        TemplateCase{"CountZero", "Count=\"0\"", {}},
        TemplateCase{"CountNegative", "Count=\"-3\"", {}},
        TemplateCase{"CountZeroStepZero", "Count=\"0\" Step=\"0\"", {}},
        // Not an integer: a single channel, built from the entry as stored.
        TemplateCase{"CountNotANumber",
                     "Count=\"abc\"",
                     {"AIn$Index$ Probe=$Count$/$Index$/$Count1$/$Index1$"}},
        TemplateCase{"CountFraction",
                     "Count=\"2.5\"",
                     {"AIn$Index$ Probe=$Count$/$Index$/$Count1$/$Index1$"}},
        TemplateCase{
            "CountEmpty", "Count=\"\"", {"AIn$Index$ Probe=$Count$/$Index$/$Count1$/$Index1$"}},
        TemplateCase{"NoCount", "", {"AIn$Index$ Probe=$Count$/$Index$/$Count1$/$Index1$"}}),
    [](const ::testing::TestParamInfo<TemplateCase>& info) {
        // The name becomes part of the test name, so it must be unique and contain no blanks or
        // punctuation.
        return std::string(info.param.name);
    });

TEST_F(ConfiguratorTest, RefusesTemplateWhoseStepNeverReachesCount)
{
    // The counter starts at 0, so with either of these steps it would stay below 4 for ever.
    for (const char* step : {"0", "-1"}) {
        SCOPED_TRACE(step);
        // Both steps run in one test, so each pass starts with an empty journal.
        CCallJournal::instance().clear();
        CLogCapture exceptionLog("ExceptionLogger");
        const std::string text = messageOf<Orx::CConfigurationException>([&] {
            configure(std::string("<ChannelList><Channel Count=\"4\" Step=\"") + step +
                      "\"><Type>Test::CFakeChannel</Type><ChannelName>X$Index$</ChannelName>"
                      "</Channel></ChannelList>");
        });
        EXPECT_EQ(text, std::string("Channel template of type Test::CFakeChannel has Step ") +
                            step + " with Count 4; Step must be positive.");
        // Exactly one entry: the exception is logged once and not again on its way out.
        EXPECT_EQ(exceptionLog.count("Exception CConfigurationException thrown: " + text), 1);
        // The step is checked before the first channel is created, so a refused template leaves no
        // part of itself behind.
        EXPECT_TRUE(journal().empty());
    }
}

TEST_F(ConfiguratorTest, TemplateNearIntLimitsDoesNotOverflow)
{
    // Only counter 0 yields a channel, because the next one is 2147483647 and no longer below
    // Count. Its index is already the largest 32-bit int, so $Index1$ must be computed in a wider
    // type to give 2147483648.
    configure("<ChannelList><Channel Count=\"2147483647\" Step=\"2147483647\" "
              "Start=\"2147483647\"><Type>Test::CFakeChannel</Type>"
              "<ChannelName>X$Index1$</ChannelName></Channel></ChannelList>");
    EXPECT_THAT(channelNames(), ElementsAre("X2147483648"));
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(ConfiguratorTest, TypeIsRequiredAndUsedExactlyAsStored)
{
    // A missing Type surfaces as the property tree's own exception, not as a configuration
    // exception. Code that catches only the latter will not see it.
    EXPECT_EQ(messageOf<pt::ptree_bad_path>(
                  [] { configure("<DeviceList><Device Name=\"D1\"/></DeviceList>"); }),
              "No such node (Type)");
    // Blanks around the type are not trimmed. They become part of the name looked up and show up
    // in the message as double blanks.
    EXPECT_EQ(messageOf<Orx::CConfigurationException>([] {
                  configure("<DeviceList><Device Name=\"D1\"><Type> Test::CFakeDevice </Type>"
                            "</Device></DeviceList>");
              }),
              "Factory  Test::CFakeDevice  does not exist in factory registry");
}

TEST_F(ConfiguratorTest, FirstFailureStopsTheWalkAndKeepsWhatWasRegistered)
{
    // D3 fails in the middle of its list. There is no rollback, so B1, B2, D1 and D2 stay
    // registered, while D4, D5 and the whole channel list are never reached. A caller that catches
    // the exception has a partly built environment.
    const std::string text = messageOf<Orx::CConfigurationException>([] {
        configure("<BusList>" + bus("B1") + bus("B2") + "</BusList><DeviceList>" + device("D1") +
                  device("D2") + "<Device Name=\"D3\"><Type>Test::Unknown</Type></Device>" +
                  device("D4") + device("D5") + "</DeviceList><ChannelList>" + channel("C1") +
                  "</ChannelList>");
    });
    EXPECT_EQ(text, "Factory Test::Unknown does not exist in factory registry");
    EXPECT_THAT(environment()->busRegistry().getAllNames(), ElementsAre("B1", "B2"));
    EXPECT_THAT(environment()->deviceRegistry().getAllNames(), ElementsAre("D1", "D2"));
    EXPECT_TRUE(environment()->ioChannelRegistry().isEmpty());
}

TEST_F(ConfiguratorTest, BusWhoseSetPropertiesFailsIsDestroyedDeviceStaysRegistered)
{
    // The bus is not yet registered when setProperties throws, so nothing keeps it and it is
    // destroyed.
    EXPECT_EQ(messageOf<std::runtime_error>([] {
                  configure("<BusList>" + bus("B1", "<Fail>setProperties</Fail>") + "</BusList>");
              }),
              "setProperties failed: B1");
    EXPECT_FALSE(environment()->busRegistry().exists("B1"));
    EXPECT_TRUE(CCallJournal::instance().contains("destroy bus B1"));

    // The device was registered before setProperties ran, so its registry still holds it after the
    // exception, although its configuration is incomplete.
    EXPECT_EQ(messageOf<std::runtime_error>([] {
                  configure("<DeviceList>" + device("D1", "<Fail>setProperties</Fail>") +
                            "</DeviceList>");
              }),
              "setProperties failed: D1");
    EXPECT_TRUE(environment()->deviceRegistry().exists("D1"));
}

TEST_F(ConfiguratorTest, EmptyNameIsRefusedForEveryKind)
{
    // The second element is wrapped in std::string because a braced list in a range-based for
    // needs elements of one type, and the other two are already strings.
    for (const std::string& body :
         {"<BusList>" + bus("") + "</BusList>",
          std::string("<DeviceList><Device><Type>Test::CFakeDevice</Type><DeviceName/></Device>"
                      "</DeviceList>"),
          "<ChannelList>" + channel("") + "</ChannelList>"}) {
        // The message is the same for all three kinds and says device even for a bus or a channel.
        EXPECT_EQ(messageOf<Orx::CConfigurationException>([&] { configure(body); }),
                  "Registration of device with empty name not possible")
            << body;
    }
    EXPECT_TRUE(environment()->busRegistry().isEmpty());
    EXPECT_TRUE(environment()->deviceRegistry().isEmpty());
    EXPECT_TRUE(environment()->ioChannelRegistry().isEmpty());
}

TEST_F(ConfiguratorTest, TakenNameKeepsTheFirstObjectAndDropsTheNewOneUnconfigured)
{
    // Unlike an empty name, a taken one does not throw: the walk continues after the second B1 and
    // still builds the devices and channels.
    configure("<BusList>" + bus("B1", "<Probe>first</Probe>") + bus("B1") +
              "</BusList>"
              "<DeviceList>" +
              device("D1", "<Probe>first</Probe>") + device("D1", "<Probe>second</Probe>") +
              "</DeviceList><ChannelList>" + channel("C1", "<Probe>first</Probe>") +
              channel("C1", "<Probe>second</Probe>") + "</ChannelList>");

    EXPECT_EQ(environment()->busRegistry().count(), 1);
    // The two entries differ in their probe, so the value shows which object the registry kept.
    EXPECT_EQ(environment()->deviceRegistry().get("D1")->properties().get<std::string>("Probe"),
              "first");
    EXPECT_EQ(environment()->ioChannelRegistry().get("C1")->properties().get<std::string>("Probe"),
              "first");
    // The refused device and channel were not configured and are gone.
    EXPECT_EQ(journal("setProperties device D1 (registered)").size(), 1u);
    EXPECT_EQ(journal("setProperties channel C1 (registered)").size(), 1u);
    // One destroy entry per name belongs to the refused object. The first object is still held by
    // its registry at this point.
    EXPECT_EQ(journal("destroy bus B1").size(), 1u);
    EXPECT_EQ(journal("destroy device D1").size(), 1u);
    EXPECT_EQ(journal("destroy channel C1").size(), 1u);
}

TEST_F(ConfiguratorTest, FactoryReturningNothingIsAConfigurationError)
{
    CLogCapture exceptionLog("ExceptionLogger");
    // The factory exists here but returns null, which has its own message, distinct from the one
    // for an unknown type.
    EXPECT_EQ(messageOf<Orx::CConfigurationException>([] {
                  configure(
                      "<DeviceList><Device Name=\"D1\"><Type>Test::CNullDevice</Type></Device>"
                      "</DeviceList>");
              }),
              "Factory Test::CNullDevice created no object");
    EXPECT_EQ(exceptionLog.count("Exception CConfigurationException thrown: Factory "
                                 "Test::CNullDevice created no object"),
              1);
}

// ---------------------------------------------------------------------------
// Reading files

TEST_F(ConfiguratorTest, ReadsTheSubtreeAtTheRootPathWithoutComments)
{
    CTempDir dir;
    const std::string file =
        dir.write("device_properties.xml", devicePropertiesXml("<DeviceList><!-- a comment -->" +
                                                               device("D1") + "</DeviceList>"));
    // Must exist before the configurator, whose constructor writes the message checked below.
    CLogCapture log("DiagLogger");

    // The constructor reads the file and picks out the subtree. Objects are built only by
    // configure.
    Orx::CBoostPropertyConfigurator reader(file, "Properties.Orlix");

    EXPECT_EQ(log.count("Filename: " + file + "  Root: Properties.Orlix"), 1);
    // The comment was dropped while reading, which leaves the device as the only child.
    EXPECT_EQ(reader.parsedPropertyTree().get_child("DeviceList").size(), 1u);
    reader.configure();
    EXPECT_TRUE(environment()->deviceRegistry().exists("D1"));
}

TEST_F(ConfiguratorTest, FileErrorsComeFromTheXmlReader)
{
    CTempDir dir;
    // The constructor itself throws in all three cases here, so configure is never reached and no
    // environment object is created.
    EXPECT_THAT(messageOf<pt::xml_parser_error>([&] {
                    Orx::CBoostPropertyConfigurator(dir.file("missing.xml"), "Properties.Orlix");
                }),
                HasSubstr("cannot open file"));

    // The Orlix element is closed by the wrong tag. The error text must contain the file name, so
    // that a user can tell which document is malformed.
    const std::string broken = dir.write("broken.xml", "<Properties>\n<Orlix>\n</Properties>\n");
    EXPECT_THAT(messageOf<pt::xml_parser_error>(
                    [&] { Orx::CBoostPropertyConfigurator(broken, "Properties.Orlix"); }),
                HasSubstr(broken));

    // This file is well formed but has nothing at the root path, so the failure is a path error of
    // the property tree and not a parser error.
    const std::string other = dir.write("other.xml", "<Properties><Other/></Properties>");
    EXPECT_EQ(messageOf<pt::ptree_bad_path>(
                  [&] { Orx::CBoostPropertyConfigurator(other, "Properties.Orlix"); }),
              "No such node (Properties.Orlix)");
}

TEST_F(ConfiguratorTest, CopiesKeepTheirOwnTree)
{
    pt::ptree tree = orlixTree("<DeviceList>" + device("D1") + "</DeviceList>");
    Orx::CBoostPropertyConfigurator original(tree);
    Orx::CBoostPropertyConfigurator copy(original);
    // Both the original's tree and the source tree are emptied, so D1 can be built only from data
    // that the copy owns.
    original.parsedPropertyTree().clear();
    tree.clear();

    copy.configure();
    EXPECT_TRUE(environment()->deviceRegistry().exists("D1"));

    // Starts from the emptied tree, so any entries it has afterwards came with the assignment.
    Orx::CBoostPropertyConfigurator assigned(tree);
    assigned = copy;
    EXPECT_EQ(assigned.parsedPropertyTree(), copy.parsedPropertyTree());
}

namespace {

// A value that does not convert, in an entry of each kind, read by the
// factory ("Number") or by the object's setProperties ("Setting").
struct SUnconvertibleCase
{
    // The body is a std::string because it is put together by the helpers at run time, while name
    // and message are plain literals.
    const char* name;
    std::string body;
    const char* message;
};

class UnconvertibleValueTest : public ConfiguratorTest,
                               public ::testing::WithParamInterface<SUnconvertibleCase>
{
};

} // namespace

TEST_P(UnconvertibleValueTest, NamesTheEntryTheKeyAndTheTextFound)
{
    // The message is compared as a whole, so a change to its wording must be made in the table as
    // well.
    EXPECT_EQ(messageOf<Orx::CConfigurationException>([] { configure(GetParam().body); }),
              GetParam().message);
}

// Number is read as int and Setting as double, and the whole text must convert: "12a" is refused
// despite its leading digits, and "1,5" because of the comma. The message starts with the kind and
// name of the entry. For the template these are the expanded values, so its first channel reports
// C1 and x1, not the variables. An entry without a name is identified by its type instead.
INSTANTIATE_TEST_SUITE_P(
    Entries, UnconvertibleValueTest,
    ::testing::Values(
        SUnconvertibleCase{"BusFactory", "<BusList>" + bus("B1", "<Number>12a</Number>") + "</BusList>",
                           "Bus \"B1\": Value \"12a\" of Number does not convert to int"},
        SUnconvertibleCase{"BusProperties", "<BusList>" + bus("B1", "<Setting>high</Setting>") + "</BusList>",
                           "Bus \"B1\": Value \"high\" of Setting does not convert to double"},
        SUnconvertibleCase{"DeviceFactory",
                           "<DeviceList>" + device("D1", "<Number>-</Number>") + "</DeviceList>",
                           "Device \"D1\": Value \"-\" of Number does not convert to int"},
        SUnconvertibleCase{"DeviceProperties",
                           "<DeviceList><Device><DeviceName>D2</DeviceName><Type>Test::CFakeDevice</Type>"
                           "<Setting>1,5</Setting></Device></DeviceList>",
                           "Device \"D2\": Value \"1,5\" of Setting does not convert to double"},
        SUnconvertibleCase{"ChannelFactory",
                           "<ChannelList>" + channel("C1", "<Number>one</Number>") + "</ChannelList>",
                           "Channel \"C1\": Value \"one\" of Number does not convert to int"},
        SUnconvertibleCase{"ChannelTemplateProperties",
                           "<ChannelList><Channel Count=\"2\" Start=\"1\"><Type>Test::CFakeChannel</Type>"
                           "<ChannelName>C$Index$</ChannelName><Setting>x$Index$</Setting></Channel>"
                           "</ChannelList>",
                           "Channel \"C1\": Value \"x1\" of Setting does not convert to double"},
        SUnconvertibleCase{"NamelessDevice",
                           "<DeviceList><Device><Type>Test::CFakeDevice</Type><Number>n</Number></Device>"
                           "</DeviceList>",
                           "Device entry of type Test::CFakeDevice: Value \"n\" of Number does not convert "
                           "to int"}),
    [](const ::testing::TestParamInfo<SUnconvertibleCase>& info) { return std::string(info.param.name); });
