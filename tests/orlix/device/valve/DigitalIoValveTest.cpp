// The digital-I/O valve and the rotation valve on recording fake devices:
// patterns, reading back, switching, toggling, configuration and factories.
#include "orlix/device/valve/DigitalIoValve.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/device/valve/RotationValve.h"
#include "tests/orlix/device/valve/ValveTestSupport.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

using namespace OrxTest;
namespace pt = boost::property_tree;

namespace {

// Covers a valve that writes position patterns to one output device under a common mask, and a
// rotation valve that takes its position from feedback inputs instead. Configuration entries
// supply patterns, named positions and device names, so the devices must exist under those names
// before setProperties is called. A position, once known from a read or a switch, is remembered by
// the plain valve, whereas the rotation valve reads its inputs again while the bus is connected.
// The tests tell these cases apart by journal entries and read counts.
class DigitalIoValveTest : public CEnvironmentTestBase
{
protected:
    void SetUp() override
    {
        CEnvironmentTestBase::SetUp();
        m_outputs.setBus(m_bus);
    }

    // Patterns 1, 2 and 4 (mask 7) on the outputs of "DO".
    std::unique_ptr<Orx::CDigitalIoValve> threePositionValve()
    {
        auto valve = std::make_unique<Orx::CDigitalIoValve>("V1");
        // The index elements refer to positions, not patterns: input index 1 means the pattern 2
        // of B.
        valve->setProperties(deviceEntry("<PositionBitfields A=\"1\" B=\"2\" C=\"4\"/>"
                                         "<InputPositionIndex>1</InputPositionIndex>"
                                         "<OutputPositionIndex>0</OutputPositionIndex>"
                                         "<DigitalOutDevice>DO</DigitalOutDevice>"));
        return valve;
    }

    // Connected from the start; tests disconnect it to begin with an unknown position or to hold
    // back reading.
    std::shared_ptr<CFakeBus> m_bus = fakeBus(true);
    CValveOutputDevice m_outputs{"DO"};
};

TEST_F(DigitalIoValveTest, OutputsMatchingNoPatternLeaveThePositionUnknownUntilOneMatches)
{
    auto valve = threePositionValve();
    // Only the bits of the mask 7 count: 0x0D & 7 = 5, which is none of 1, 2 and 4.
    m_outputs.writeOutputs(0xFF, 0x0D);
    EXPECT_EQ(-2, valve->actualValvePosition());
    // Not known yet, so it is looked for again.
    m_outputs.writeOutputs(0xFF, 0x0A);
    // 0x0A & 7 = 2, the pattern at index 1; bit 3 lies outside the mask and is ignored.
    EXPECT_EQ(1, valve->actualValvePosition());
    // Once known, the device is not read again.
    const int reads = m_outputs.readCount();
    // 4 is the pattern of position 2, so a fresh read would give 2 rather than the remembered 1.
    m_outputs.writeOutputs(0xFF, 0x04);
    EXPECT_EQ(1, valve->actualValvePosition());
    EXPECT_EQ(reads, m_outputs.readCount());
}

TEST_F(DigitalIoValveTest, ThePositionIsReadOnlyOnceTheBusIsConnected)
{
    m_bus->setConnected(false);
    auto valve = threePositionValve();
    m_outputs.writeOutputs(0xFF, 0x04);
    EXPECT_EQ(-2, valve->actualValvePosition());
    // The connection is checked before the device is touched, so no read is even attempted.
    EXPECT_EQ(0, m_outputs.readCount());
    m_bus->setConnected(true);
    EXPECT_EQ(2, valve->actualValvePosition());
    // The earlier unknown result did not stop a new attempt, and one read was enough to find
    // position 2.
    EXPECT_EQ(1, m_outputs.readCount());
}

TEST_F(DigitalIoValveTest, ADeviceWithoutBusIsNeverRead)
{
    // Takes away the bus that SetUp assigned. A missing bus is treated like a disconnected one.
    m_outputs.setBus(nullptr);
    auto valve = threePositionValve();
    EXPECT_EQ(-2, valve->actualValvePosition());
    EXPECT_EQ(0, m_outputs.readCount());
}

TEST_F(DigitalIoValveTest, TwoPositionsWithOnePatternReadAsTheLowerOne)
{
    auto valve = std::make_unique<Orx::CDigitalIoValve>("V1");
    // The device can also be set directly, without a configuration entry.
    valve->setDigitalOutputDevice(&m_outputs);
    // Positions 1 and 2 share the pattern 2. The lower index wins on reading, so position 2 can be
    // switched to but is not found by a read.
    for (unsigned int bits : {1u, 2u, 2u})
        valve->addValvePosition(bits);
    m_outputs.writeOutputs(0xFF, 0x02);
    EXPECT_EQ(1, valve->actualValvePosition());
}

TEST_F(DigitalIoValveTest, SwitchingWritesThePatternUnderTheMaskOnce)
{
    auto valve = threePositionValve();
    // The upper bits are set on purpose: they lie outside the mask and must survive the switching.
    m_outputs.writeOutputs(0xFF, 0xF1);
    CCallJournal::instance().clear();
    valve->switchToPosition(2);
    // The valve is already at position 2, so this call writes nothing; three calls give two
    // journal entries.
    valve->switchToPosition(2);
    valve->switchToPosition(0);
    EXPECT_EQ(journal("DO"),
              (std::vector<std::string>{"DO writeOutputs 7 4", "DO writeOutputs 7 1"}));
    // The low three bits went from 1 to 4 and back to 1, while 0xF0 was left alone.
    EXPECT_EQ(0xF1u, m_outputs.readOutputs());
    EXPECT_EQ(0, valve->actualValvePosition());
}

TEST_F(DigitalIoValveTest, APositionOutsideThePatternsIsRefusedAndLogged)
{
    auto valve = threePositionValve();
    valve->switchToPosition(1);
    CCallJournal::instance().clear();
    CLogCapture exceptions("ExceptionLogger");
    // One value on each side of the valid indexes 0 to 2.
    for (int position : {-1, 3}) {
        try {
            valve->switchToPosition(position);
            ADD_FAILURE() << "position " << position << " was accepted";
        } catch (const Orx::COutOfRangeException& e) {
            EXPECT_EQ(0.0, e.minimum());
            EXPECT_EQ(position, e.value());
            // The reported maximum is the number of patterns and is exclusive: 3 itself is
            // refused.
            EXPECT_EQ(3.0, e.maximum());
        }
    }
    EXPECT_EQ(2, exceptions.countContaining("Valve position index out of range."));
    EXPECT_EQ(1, exceptions.count("Exception COutOfRangeException thrown - value 3 out of range "
                                  "[0 - 3] - Valve position index out of range."));
    EXPECT_TRUE(journal("DO").empty());
    // A refused index leaves the known position as it was.
    EXPECT_EQ(1, valve->actualValvePosition());
}

TEST_F(DigitalIoValveTest, ToggleGoesToTheNextPositionAndFromTheLastOrAnUnknownOneTo0)
{
    auto valve = threePositionValve();
    // Keeps the start unknown, so the first toggle goes to 0 instead of moving on from a position
    // read back.
    m_bus->setConnected(false);
    valve->toggle();
    EXPECT_EQ(0, valve->actualValvePosition());
    valve->toggle();
    valve->toggle();
    EXPECT_EQ(2, valve->actualValvePosition());
    valve->toggle();
    EXPECT_EQ(0, valve->actualValvePosition());
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 7 1", "DO writeOutputs 7 2",
                                                       "DO writeOutputs 7 4", "DO writeOutputs 7 1"}));
}

TEST_F(DigitalIoValveTest, AFailedWriteKeepsThePreviousPosition)
{
    auto valve = threePositionValve();
    valve->switchToPosition(1);
    // From here on writes throw, which shows that the new position is stored only after the write
    // has succeeded.
    m_outputs.setFailWrites(true);
    EXPECT_THROW(valve->switchToPosition(2), Orx::CDeviceAccessException);
    EXPECT_EQ(1, valve->actualValvePosition());
}

TEST_F(DigitalIoValveTest, PatternsComeFromAttributesOrChildrenInDocumentOrderAndAreAppended)
{
    auto valve = std::make_unique<Orx::CDigitalIoValve>("V1");
    // Added before the configuration is read, so it keeps index 0 and the configured patterns
    // follow from index 1.
    valve->addValvePosition(0x80);
    valve->setProperties(deviceEntry("<PositionBitfields><!-- first --><Z>0x03</Z><A>03</A>"
                                     "<M>3</M><B>3h</B><C>-1</C><D>1ffffffff</D>"
                                     "</PositionBitfields>"
                                     "<NamedPositions In=\"2\"/>"
                                     "<DigitalOutDevice>DO</DigitalOutDevice>"));
    // One pattern added by hand plus six from the entry; the XML comment is not taken for a
    // pattern.
    ASSERT_EQ(7, valve->numberOfValvePositions());
    m_bus->setConnected(false);
    // "0x03", "03", "3" and "3h" are 3; -1 and 0x1ffffffff keep their low
    // 32 bits.
    const std::vector<std::string> expected = {
        "DO writeOutputs 4294967295 3",          "DO writeOutputs 4294967295 3",
        "DO writeOutputs 4294967295 3",          "DO writeOutputs 4294967295 3",
        "DO writeOutputs 4294967295 4294967295", "DO writeOutputs 4294967295 4294967295",
        "DO writeOutputs 4294967295 128"};
    // The mask joins the bits of all patterns, and -1 sets all 32, hence 4294967295 in each write.
    // Positions 1 to 4 have the same pattern 3 and are still written one by one, because a repeat
    // is recognised by index, not by pattern. Position 0 comes last with 0x80 = 128.
    for (int position : {1, 2, 3, 4, 5, 6, 0})
        valve->switchToPosition(position);
    EXPECT_EQ(journal("DO"), expected);
}

TEST_F(DigitalIoValveTest, APatternWithoutAHexadecimalDigitFails)
{
    Orx::CDigitalIoValve valve("V1");
    EXPECT_THROW(valve.setProperties(deviceEntry("<PositionBitfields A=\"1\" B=\"zz\"/>"
                                                 "<NamedPositions In=\"1\"/><DigitalOutDevice>DO"
                                                 "</DigitalOutDevice>")),
                 pt::ptree_bad_data);
    // A missing PositionBitfields element is a path error, unlike the data error for text that
    // cannot be read.
    EXPECT_THROW(valve.setProperties(deviceEntry("<DigitalOutDevice>DO</DigitalOutDevice>")),
                 pt::ptree_bad_path);
}

// Read as its leading number, each pattern would be another position: the
// valve is refused, naming the pattern's key and its text.
struct SRefusedPatternCase
{
    const char* patterns; // the content of "PositionBitfields"
    // The complete expected message, not just the offending text.
    const char* refused;
};

// GoogleTest finds this overload through the struct's namespace and uses it to show the parameter
// in its output; without it the struct would appear as raw bytes.
void PrintTo(const SRefusedPatternCase& c, std::ostream* os)
{
    *os << c.patterns;
}

// Takes the fixture along so that the output device "DO" exists when the entry is read, and adds
// the parameter.
class RefusedPatternTest : public DigitalIoValveTest, public ::testing::WithParamInterface<SRefusedPatternCase>
{
};

TEST_P(RefusedPatternTest, NamesTheKeyAndTheText)
{
    const std::string patterns = GetParam().patterns;
    // Text starting with '<' is used as child elements, other text as attributes, so one table
    // covers both notations.
    const std::string element = patterns.find('<') == 0 ? "<PositionBitfields>" + patterns + "</PositionBitfields>"
                                                        : "<PositionBitfields " + patterns + "/>";
    Orx::CDigitalIoValve valve("V1");
    // The rest of the entry is valid, so the pattern alone causes the error.
    EXPECT_EQ(GetParam().refused, messageOf<pt::ptree_bad_data>([&] {
                  valve.setProperties(deviceEntry(element + "<NamedPositions In=\"1\"/>"
                                                            "<DigitalOutDevice>DO</DigitalOutDevice>"));
              }));
}

// One h directly after the digits is a permitted suffix, as in "3h". Refused are a second h, a
// space before it, a prefix or suffix without digits, and digits followed by other text. Some
// cases put valid patterns first, to show that the message names the failing key and not the first
// one.
INSTANTIATE_TEST_SUITE_P(
    Patterns, RefusedPatternTest,
    ::testing::Values(
        SRefusedPatternCase{R"(A="1" B="0x1G")", "Value \"0x1G\" of PositionBitfields B is not a hexadecimal number"},
        SRefusedPatternCase{R"(A="1,2")", "Value \"1,2\" of PositionBitfields A is not a hexadecimal number"},
        SRefusedPatternCase{R"(A="1" B="2" C="0x3 abc")",
                            "Value \"0x3 abc\" of PositionBitfields C is not a hexadecimal number"},
        SRefusedPatternCase{R"(A="3hh")", "Value \"3hh\" of PositionBitfields A is not a hexadecimal number"},
        SRefusedPatternCase{R"(A="3 h")", "Value \"3 h\" of PositionBitfields A is not a hexadecimal number"},
        SRefusedPatternCase{R"(A="h")", "Value \"h\" of PositionBitfields A is not a hexadecimal number"},
        SRefusedPatternCase{R"(A="0xh")", "Value \"0xh\" of PositionBitfields A is not a hexadecimal number"},
        SRefusedPatternCase{R"(A="0x")", "Value \"0x\" of PositionBitfields A is not a hexadecimal number"},
        SRefusedPatternCase{R"(A="1" B="zz")", "Value \"zz\" of PositionBitfields B is not a hexadecimal number"},
        SRefusedPatternCase{"<In>1</In><Out>1 2</Out>",
                            "Value \"1 2\" of PositionBitfields Out is not a hexadecimal number"}));

TEST_F(DigitalIoValveTest, ARefusedPatternNamesItsDeviceWhenTheConfigurationIsRead)
{
    // The factory has to be registered before the configuration is added, since the entry's Type
    // is looked up there.
    environment()->getDeviceFactoryRegistry().put(std::make_shared<Orx::CDigitalIoValveFactory>());
    // "1h" is valid, so the error has to come from B.
    pt::ptree tree = orlixTree("<DeviceList><Device Name=\"V7\"><Type>Orx::CDigitalIoValve</Type>"
                               "<PositionBitfields A=\"1h\" B=\"0x1G\"/><NamedPositions In=\"1\"/>"
                               "<DigitalOutDevice>DO</DigitalOutDevice></Device></DeviceList>");
    // Read through the environment, the data error arrives as a configuration exception with the
    // device's name in front.
    EXPECT_EQ("Device \"V7\": Value \"0x1G\" of PositionBitfields B is not a hexadecimal number",
              messageOf<Orx::CConfigurationException>([&] { environment()->addConfiguration(tree); }));
}

TEST_F(DigitalIoValveTest, NamedPositionsFromAttributesOrTheTwoIndexes)
{
    auto byAttributes = std::make_unique<Orx::CDigitalIoValve>("V1");
    byAttributes->setProperties(deviceEntry("<PositionBitfields A=\"1\" B=\"2\"/>"
                                            "<NamedPositions Out=\"1\" Closed=\"0\" Open=\"1\"/>"
                                            "<DigitalOutDevice>DO</DigitalOutDevice>"));
    // In, Res and App are absent from the attributes and keep their defaults 1, 1 and 0.
    EXPECT_EQ(1, byAttributes->namedPositionIndex(Orx::VALVE_IN));
    EXPECT_EQ(1, byAttributes->namedPositionIndex(Orx::VALVE_OUT));
    EXPECT_EQ(1, byAttributes->namedPositionIndex(Orx::VALVE_RES));
    EXPECT_EQ(0, byAttributes->namedPositionIndex(Orx::VALVE_APP));
    EXPECT_EQ(0, byAttributes->namedPositionIndex(Orx::VALVE_CLOSED));
    EXPECT_EQ(1, byAttributes->namedPositionIndex(Orx::VALVE_OPEN));
    EXPECT_EQ(-1, byAttributes->namedPositionIndex(static_cast<Orx::eNamedValvePosition>(6)));

    auto byIndexes = std::make_unique<Orx::CDigitalIoValve>("V2");
    byIndexes->setProperties(deviceEntry("<PositionBitfields A=\"1\" B=\"2\"/>"
                                         "<InputPositionIndex>255</InputPositionIndex>"
                                         "<OutputPositionIndex>7</OutputPositionIndex>"
                                         "<DigitalOutDevice>DO</DigitalOutDevice>",
                                         "V2"));
    // 255 is accepted although the valve has two patterns: the configuration does not compare
    // these indexes with the number of positions.
    EXPECT_EQ(255, byIndexes->namedPositionIndex(Orx::VALVE_IN));
    EXPECT_EQ(7, byIndexes->namedPositionIndex(Orx::VALVE_OUT));
    // The two index elements do not touch Closed, so it stays unassigned.
    EXPECT_EQ(-1, byIndexes->namedPositionIndex(Orx::VALVE_CLOSED));
}

TEST_F(DigitalIoValveTest, PositionIndexesOutside0To255OrMissingFail)
{
    const std::string patterns = "<PositionBitfields A=\"1\"/>";
    const std::string device = "<DigitalOutDevice>DO</DigitalOutDevice>";
    // Just above the range, just below it, a fraction and plain text; all four fail as unreadable
    // data.
    for (const char* index : {"256", "-1", "1.5", "x"}) {
        // A new valve for each case, because setProperties appends patterns to those already
        // there.
        Orx::CDigitalIoValve valve("V1");
        EXPECT_THROW(valve.setProperties(deviceEntry(
                         patterns + "<InputPositionIndex>" + index +
                         "</InputPositionIndex><OutputPositionIndex>0</OutputPositionIndex>" + device)),
                     pt::ptree_bad_data)
            << index;
    }
    Orx::CDigitalIoValve valve("V1");
    // Without NamedPositions both index elements are required; here the output index is missing.
    EXPECT_THROW(valve.setProperties(deviceEntry(patterns +
                                                 "<InputPositionIndex>1</InputPositionIndex>" + device)),
                 pt::ptree_bad_path);
}

TEST_F(DigitalIoValveTest, AnUnknownOutputDeviceIsAConfigurationError)
{
    Orx::CDigitalIoValve valve("V1");
    // The element is present but names no existing device, so this is a configuration error rather
    // than a missing path.
    EXPECT_THROW(valve.setProperties(deviceEntry("<PositionBitfields A=\"1\"/><NamedPositions In=\"1\"/>"
                                                 "<DigitalOutDevice>Nowhere</DigitalOutDevice>")),
                 Orx::CConfigurationException);
}

TEST_F(DigitalIoValveTest, SettingARoleOutsideTheTableIsRefused)
{
    Orx::CDigitalIoValve valve("V1");
    // A valid change first, so the table compared at the end differs from the defaults in one
    // known place.
    valve.setNamedPositionIndex(Orx::VALVE_CLOSED, 3);
    EXPECT_EQ(3, valve.namedPositionIndex(Orx::VALVE_CLOSED));
    CLogCapture exceptions("ExceptionLogger");
    // The casts give roles below the table, just past its last index 5, and far beyond it.
    for (int role : {-1, 6, 1000})
        EXPECT_THROW(valve.setNamedPositionIndex(static_cast<Orx::eNamedValvePosition>(role), 0),
                     std::out_of_range);
    // Each of the three refusals is logged once.
    EXPECT_EQ(3, exceptions.countContaining("Exception std::out_of_range thrown: "));
    // The table is untouched.
    const std::vector<int> table = {1, 0, 1, 0, 3, -1};
    for (int role = Orx::VALVE_IN; role <= Orx::VALVE_OPEN; ++role)
        EXPECT_EQ(table[role], valve.namedPositionIndex(static_cast<Orx::eNamedValvePosition>(role)));
}

TEST_F(DigitalIoValveTest, DeviceCallsGoToTheOutputDevice)
{
    auto valve = threePositionValve();
    EXPECT_EQ(m_bus, valve->getBus());
    EXPECT_EQ(0u, valve->readLastDevErr());
    // The text comes from the fake output device, which shows that the valve passes the error code
    // on.
    EXPECT_EQ("Fake device error 7", valve->getDevErrMsg(7));
    EXPECT_EQ(nullptr, valve->getObjectDictionaryInterface());
    valve->lockDeviceAccess();
    // Unlike the valve built from channels, this one has no separate lock: locking it locks the
    // output device.
    EXPECT_TRUE(m_outputs.isLockedByThisThread());
    valve->unlockDeviceAccess();
    EXPECT_FALSE(m_outputs.isLockedByThisThread());
}

TEST_F(DigitalIoValveTest, RotationValveReportsWhatTheFeedbackInputsShowAtEveryRead)
{
    // Must exist before setProperties, which looks up "DI" by name.
    CFakeDigitalInDevice feedback("DI");
    Orx::CRotationValve valve("R1");
    valve.setProperties(deviceEntry("<PositionBitfields A=\"1\" B=\"2\" C=\"4\"/>"
                                    "<NamedPositions In=\"1\"/><DigitalOutDevice>DO</DigitalOutDevice>"
                                    "<FeedbackInputDevice>DI</FeedbackInputDevice>",
                                    "R1"));
    // The outputs show the pattern of position 0 while input 1 is on. The result 1 shows that the
    // inputs decide, with the input number as the position.
    m_outputs.writeOutputs(0xFF, 0x01);
    feedback.setInput(1, true);
    EXPECT_EQ(1, valve.actualValvePosition());
    // The valve moved: the inputs are read again.
    feedback.setInput(1, false);
    feedback.setInput(2, true);
    // There are three positions, so input 5 stands for none and does not disturb the result 2.
    feedback.setInput(5, true);
    EXPECT_EQ(2, valve.actualValvePosition());
    // Without the bus the last known position stands.
    m_bus->setConnected(false);
    // Input 2 goes off unseen while the bus is down, and the valve keeps reporting 2.
    feedback.setInput(2, false);
    EXPECT_EQ(2, valve.actualValvePosition());
    m_bus->setConnected(true);
    // Reading resumes and only input 5 is still on, so no position matches and the remembered 2 is
    // given up.
    EXPECT_EQ(-2, valve.actualValvePosition());
    EXPECT_EQ(0, m_outputs.readCount());

    // Feedback changes only the reading: switching still writes the pattern to the output device.
    valve.switchToPosition(0);
    EXPECT_EQ(journal("DO").back(), "DO writeOutputs 7 1");
}

TEST_F(DigitalIoValveTest, RotationValveNeedsAKnownFeedbackDevice)
{
    const std::string body = "<PositionBitfields A=\"1\"/><NamedPositions In=\"1\"/>"
                             "<DigitalOutDevice>DO</DigitalOutDevice>";
    Orx::CRotationValve valve("R1");
    // The FeedbackInputDevice element is missing altogether, which is a path error; an unknown
    // name in it is a configuration error.
    EXPECT_THROW(valve.setProperties(deviceEntry(body, "R1")), pt::ptree_bad_path);
    Orx::CRotationValve other("R2");
    EXPECT_THROW(other.setProperties(deviceEntry(
                     body + "<FeedbackInputDevice>Nowhere</FeedbackInputDevice>", "R2")),
                 Orx::CConfigurationException);
}

TEST_F(DigitalIoValveTest, FactoriesBuildTheValvesUnderTheEntrysName)
{
    // The entry has no PositionBitfields, yet both factories build a valve from it.
    pt::ptree entry = deviceEntry("<Simulated>true</Simulated>", "Built");
    Orx::CDigitalIoValveFactory digitalIo;
    EXPECT_EQ("Orx::CDigitalIoValve", digitalIo.getTypeName());
    // createObject returns a raw pointer that the caller owns, hence the unique_ptr around it.
    std::unique_ptr<Orx::IDeviceInterface> built(digitalIo.createObject(entry));
    ASSERT_NE(nullptr, dynamic_cast<Orx::CDigitalIoValve*>(built.get()));
    EXPECT_EQ("Built", built->getName());
    // The valve can be found by its name as soon as it is built. The cast is needed because the
    // name server deals in IValve pointers while the factory returns a device.
    EXPECT_EQ(dynamic_cast<Orx::IValve*>(built.get()), Orx::IValve::NameServer.lookup("Built"));
    // Destroys the first valve before the next is created. The reset with a new object below would
    // otherwise build the second "Built" while the first still existed.
    built.reset();

    Orx::CRotationValveFactory rotation;
    // The type name differs from the C++ namespace of the class; this string is the key for the
    // registry and its log message.
    EXPECT_EQ("BremaV::CRotationValve", rotation.getTypeName());
    built.reset(rotation.createObject(entry));
    EXPECT_NE(nullptr, dynamic_cast<Orx::CRotationValve*>(built.get()));

    CLogCapture env("EnvLogger");
    // Registers with the current environment, so the fixture's environment must be in place.
    Orx::CRotationValve::registerDeviceFactory();
    EXPECT_EQ(1, env.count("Factory BremaV::CRotationValve registered in registry"));
    EXPECT_EQ("BremaV::CRotationValve",
              environment()->getDeviceFactoryRegistry().get("BremaV::CRotationValve")->getTypeName());
}

} // namespace
