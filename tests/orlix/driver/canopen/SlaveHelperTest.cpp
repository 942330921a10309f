// A program's local node set up by the slave helper from its configuration
// folder: environment, parameter files, one or two serial servers, firmware
// download and error reports.
#include "orlix/driver/canopen/Slave/OrlixCANopenSlaveHelper.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/Environment.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/slave/CANopenSlaveRixAccessor.h"
#include "parlo/slave/SlaveDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TempDir.h"
#include "tests/support/parlo/LocalNodeNetwork.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

// Drives the slave helper from both sides: calls go to the helper directly, while a simulated CAN
// master and pseudo terminals act as its peers. A test writes its configuration with configure(),
// which also builds the helper. initOrlixEnvironment() then reads it, and startRixServer() opens
// the serial lines. Effects are checked in the object dictionary, the files of the data folder,
// the log and the emergency frames on the bus. The environment is a singleton, so it is shut down
// before and after each test.
constexpr unsigned char NODE = 0x22;

class SlaveHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Orx::CEnvironment::getInstance()->shutdown();
        node = &network.addNode<Zub::CSlaveDevice>(10, NODE);
        // Master access and the start command need a node that has booted, so a failure here skips
        // the test body.
        ASSERT_TRUE(network.startAndWaitForPreOperational(*node));
    }

    void TearDown() override
    {
        // The helper goes before the environment is shut down and while the network with its node
        // still exists.
        helper.reset();
        Orx::CEnvironment::getInstance()->shutdown();
    }

    // Writes the configuration and builds the helper on it.
    Orx::COrlixCANopenSlaveHelper& configure(const std::string& properties)
    {
        // The empty file makes the data folder exist before the helper is pointed to it.
        config.write("data/.keep", "");
        config.write("device_properties.xml",
                     "<?xml version=\"1.0\"?>\n<Properties><Orlix><Environment><DataPath>" + config.file("data") +
                         "</DataPath></Environment></Orlix>" + properties + "</Properties>\n");
        // The constructor takes the folder, not the file. Configuration errors surface in
        // initOrlixEnvironment() and not here.
        helper = std::make_unique<Orx::COrlixCANopenSlaveHelper>(node, config.path());
        return *helper;
    }

    // Writes the entry over the bus as the master and returns 0 on success. The length is taken
    // from the string, so zero bytes inside it are sent too; it must fit into 16 bits.
    int write(unsigned short index, unsigned char sub, const std::string& bytes)
    {
        return network.master().writeObjDicEntry(NODE, 1000u, bytes.data(), static_cast<unsigned short>(bytes.size()),
                                                 index, sub, false);
    }

    // Emergencies leave an operational node only.
    void operational()
    {
        // Identifier 0 carries network management; command 1 starts the node, whose state then
        // becomes 5, operational. The node handles the frame on its own time, hence the wait. A
        // failed assertion leaves this function but not the calling test.
        network.sendFromMaster(0x000, {0x01, NODE});
        ASSERT_TRUE(OrxTest::waitFor([&] { return node->getNmtState() == 5; }));
    }

    // The node's emergency with this error code, when it sent one.
    bool sentEmergency(unsigned short code, Zub::CCANMsg* frame)
    {
        return network.recorder().waitForFrame(
            [&](const Zub::CCANMsg& f) {
                // The emergency identifier is 0x80 + 0x22 = 0xA2. The error code comes low byte
                // first, so 0x61FC arrives as FC 61.
                return f.getID() == 0x80u + NODE && f.getDataLen() == 8 && (f[0] | f[1] << 8) == code;
            },
            frame);
    }

    OrxTest::CTempDir config;
    ParloTest::CLocalNodeNetwork network;
    Zub::CSlaveDevice* node = nullptr;
    // Declared after the network, so it is also destroyed before the node it points to.
    std::unique_ptr<Orx::COrlixCANopenSlaveHelper> helper;
};

TEST_F(SlaveHelperTest, AConfigurationWithoutControllerOrSerialServerNeedsNothingElse)
{
    // The diagnostics logger is the root logger until a log set-up names it.
    OrxTest::CLogCapture diag("");
    OrxTest::CLogCapture app("AppLogger");
    Orx::COrlixCANopenSlaveHelper& h = configure("");
    EXPECT_EQ(config.path(), h.configurationFolder());
    EXPECT_EQ(0, h.initOrlixEnvironment());
    EXPECT_EQ(1, diag.count("DevicePropertiesPath: " + config.path() + "/device_properties.xml"));
    EXPECT_EQ(1, diag.count("UserdataPath: " + config.file("data")));
    EXPECT_EQ(1, app.count("No CAN controller properties"));
    EXPECT_EQ(1, app.count("No RIX server 1 properties"));
    EXPECT_EQ(config.file("data"), h.dataPath());
    EXPECT_EQ(config.file("data") + "/fwupdate.tar.gz", h.fileSink().fileName());
    // With no serial device configured, starting succeeds and leaves the server unconnected.
    EXPECT_EQ(0, h.startRixServer());
    EXPECT_FALSE(h.rixAccessor(1).rixServer()->isConnected());

    // Parameters go to the files of the data path.
    EXPECT_EQ(0, h.objectDictionary()->storeParameters());
    struct stat status;
    EXPECT_EQ(0, ::stat(config.file("data/ObjDic.dat").c_str(), &status));
}

TEST_F(SlaveHelperTest, AFirmwareDownloadBecomesTheArchiveInTheDataPath)
{
    // The initialisation has to come first, because it sets the data path that the download is
    // stored under.
    configure("").initOrlixEnvironment();
    // The explicit length of 28 (4 + 22 + 2) keeps the zero bytes, at which a plain C string would
    // end. The download must therefore store the bytes unchanged and not as text.
    const std::string archive("\x1f\x8b\x08\x00 archive of some bytes\x00\xff", 28);
    EXPECT_EQ(0, write(0x2FFF, 0, archive));
    EXPECT_EQ(archive, OrxTest::CTempDir::read(config.file("data/fwupdate.tar.gz")));
}

TEST_F(SlaveHelperTest, OneSerialServerAndItsFrameTimeout)
{
    OrxTest::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    Orx::COrlixCANopenSlaveHelper& h =
        configure(R"(<RIXServer Device=")" + terminal.slavePath() + R"(" Baudrate="115200"/>)");
    EXPECT_EQ(0, h.initOrlixEnvironment());
    EXPECT_EQ(terminal.slavePath(), h.rixAccessor(1).deviceName());
    EXPECT_EQ("", h.rixAccessor(2).deviceName());
    EXPECT_EQ(0, h.startRixServer());
    EXPECT_TRUE(h.rixAccessor(1).rixServer()->isConnected());
    // 200 ms applies when the configuration gives no FrameTimeoutMs.
    EXPECT_EQ(200, h.rixAccessor(1).rixServer()->frameTimeoutMsecs());

    unsigned int baud = 0;
    network.master().readObjDicEntry(NODE, 1000u, &baud, 4, 0x2002, 0, true);
    EXPECT_EQ(115200u, baud);
    // 2003h changes both servers at once.
    const std::string timeout("\xF4\x01", 2);
    // The value is sent low byte first: F4 01 is 0x01F4 = 500.
    EXPECT_EQ(0, write(0x2003, 0, timeout));
    EXPECT_EQ(500, h.rixAccessor(1).rixServer()->frameTimeoutMsecs());
    EXPECT_EQ(500, h.rixAccessor(2).rixServer()->frameTimeoutMsecs());
}

TEST_F(SlaveHelperTest, ASecondSerialServerServesTheDictionaryAndFollowsTheFrameTimeout)
{
    OrxTest::PseudoTerminal first;
    OrxTest::PseudoTerminal second;
    ASSERT_TRUE(first.ok() && second.ok());
    OrxTest::CLogCapture app("AppLogger");
    // Both servers share one baud rate and one frame time-out; just the device has a second
    // attribute.
    Orx::COrlixCANopenSlaveHelper& h = configure(R"(<RIXServer Device=")" + first.slavePath() + R"(" Device2=")" +
                                                 second.slavePath() +
                                                 R"(" Baudrate="57600" FrameTimeoutMs="300"/>)");
    ASSERT_EQ(0, h.initOrlixEnvironment());
    EXPECT_EQ(second.slavePath(), h.rixAccessor(2).deviceName());
    EXPECT_EQ(0, h.startRixServer());
    EXPECT_EQ(1, app.count("Starting RIX server 1 with serial device " + first.slavePath() + " and baudrate 57600"));
    EXPECT_EQ(1, app.count("Starting RIX server 2 with serial device " + second.slavePath() + " and baudrate 57600"));
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(h.rixAccessor(number).rixServer()->isConnected());
        EXPECT_EQ(300, h.rixAccessor(number).rixServer()->frameTimeoutMsecs());
    }

    // Both lines serve the node's dictionary.
    ASSERT_TRUE(second.send("r00200200:u\r"));
    // The request names index 2002 and subindex 00. The answer is five digits and the carriage
    // return, hence 6 bytes.
    EXPECT_EQ("57600\r", second.receive(6));
    ASSERT_TRUE(first.send("r00200300:u\r"));
    EXPECT_EQ("300\r", first.receive(4));

    // A frame time-out written into 2003h, over CAN or over either line,
    // reaches both running servers.
    EXPECT_EQ(0, write(0x2003, 0, std::string("\xF4\x01", 2)));
    EXPECT_EQ(500, h.rixAccessor(1).rixServer()->frameTimeoutMsecs());
    EXPECT_EQ(500, h.rixAccessor(2).rixServer()->frameTimeoutMsecs());
    ASSERT_TRUE(second.send("w00200300:d250\r"));
    // The line acknowledges the write with "o". The new value is then read back over the other
    // line, which shows that both work on one dictionary.
    EXPECT_EQ("o\r", second.receive(2));
    EXPECT_EQ(250, h.rixAccessor(1).rixServer()->frameTimeoutMsecs());
    EXPECT_EQ(250, h.rixAccessor(2).rixServer()->frameTimeoutMsecs());
    ASSERT_TRUE(first.send("r00200300:u\r"));
    EXPECT_EQ("250\r", first.receive(4));
}

TEST_F(SlaveHelperTest, ASerialServerWithoutBaudRateIsAConfigurationError)
{
    // The missing Baudrate surfaces as the property tree's own exception, not as an Orx one, and
    // already while the configuration is read.
    EXPECT_THROW(configure(R"(<RIXServer Device="/dev/null"/>)").initOrlixEnvironment(),
                 boost::property_tree::ptree_bad_path);
}

TEST_F(SlaveHelperTest, ADeeplyNestedConfigurationIsRefusedOnASmallStack)
{
    std::string deep;
    for (int level = 0; level < 5000; ++level)
        deep.insert(deep.size() / 2, "<Deep></Deep>");
    Orx::COrlixCANopenSlaveHelper& h = configure(deep);
    std::string text;
    // The configuration is read on a small stack, where unbounded recursion would overflow. The
    // exception is caught inside the lambda and just its text is carried out; with no exception
    // the text stays empty and the comparison fails.
    OrxTest::runOnSmallStack([&] {
        try {
            h.initOrlixEnvironment();
        } catch (const Orx::CConfigurationException& e) {
            text = e.what();
        }
    });
    EXPECT_EQ("Configuration file " + config.file("device_properties.xml") + " nests elements deeper than 100 levels.",
              text);
}

TEST_F(SlaveHelperTest, AServerThatCannotStartIsReportedAsError61FC)
{
    Orx::COrlixCANopenSlaveHelper& h = configure(R"(<RIXServer Device="/nonexistent/tty" Baudrate="9600"/>)");
    // Initialising succeeds although the device does not exist, because the line is opened in
    // startRixServer().
    ASSERT_EQ(0, h.initOrlixEnvironment());
    operational();
    const int result = h.startRixServer();
    EXPECT_LT(result, 0);
    EXPECT_TRUE(node->errorHandler()->isErrorActive(0x61FC));
    Zub::CCANMsg frame;
    ASSERT_TRUE(sentEmergency(0x61FC, &frame));
    // Byte 2 is the error register, whose bit 7 marks a manufacturer-specific error. Byte 3
    // carries the low byte of the negated result, so a result of -2 would be sent as 2.
    EXPECT_EQ(0x80, frame[2] & 0x80);
    EXPECT_EQ(static_cast<unsigned char>(-result), frame[3]);
}

TEST_F(SlaveHelperTest, ExceptionsOfTheProgramBecomeErrorsOfTheNode)
{
    Orx::COrlixCANopenSlaveHelper& h = configure("");
    operational();
    try {
        throw Orx::CDeviceAccessException(-19);
    } catch (...) {
        // No exception is passed: the helper takes the one being handled, so the call belongs
        // inside a catch block.
        h.handleException(0x6100, Zub::ERR_REG_MANUFACTURER);
    }
    Zub::CCANMsg frame;
    ASSERT_TRUE(sentEmergency(0x6100, &frame));
    EXPECT_EQ(19, frame[3]);
    // The record holds the error code in the low 16 bits and the additional information above it:
    // 19 is 0x13, giving 0x00136100.
    EXPECT_EQ(0x00136100u, node->errorHandler()->recordedError(1));

    try {
        throw std::runtime_error("broken");
    } catch (...) {
        h.handleException(0x6200, Zub::ERR_REG_GENERIC);
    }
    ASSERT_TRUE(sentEmergency(0x6200, &frame));
    // A standard exception has no device error code, so the additional byte is 0.
    EXPECT_EQ(0, frame[3]);
}

TEST_F(SlaveHelperTest, HandleExceptionOutsideAHandlerOnlyLogs)
{
    Orx::COrlixCANopenSlaveHelper& h = configure("");
    OrxTest::CLogCapture diag("");
    // No exception is active here. The call must return after logging and leave the node without
    // an error.
    h.handleException(0x6300, Zub::ERR_REG_GENERIC);
    EXPECT_EQ(1, diag.count("handleException called without an exception being handled"));
    EXPECT_FALSE(node->errorHandler()->isErrorActive(0x6300));
}

} // namespace
