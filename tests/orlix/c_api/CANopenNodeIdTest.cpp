// CANopen configurations through the bus C API: the built-in CANopen plug-in
// and the node id of CANopen devices, on a CANopen bus without CAN
// interface (the nodes are built, never reached).
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "orlix/core/DeviceInterface.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

namespace OrxTest {
namespace {

// A test driver on bus "CAN1"; node elements name the node type and id.
std::string canopenDriver(const std::string& name, const std::string& nodeElements)
{
    return "<Device Name=\"" + name + "\"><Type>Test::CANopenDriver</Type><Bus>CAN1</Bus>" + nodeElements
           + "</Device>";
}

// Two drivers on node 5 (a CiA 402 drive, id as element), one on node 127
// (a CiA 401 module, id as attribute of "CANopenDevice"), and a simulated
// I/O device whose dictionary lives in memory.
std::string canopenConfiguration(const CTempDir& dir)
{
    dir.write("CANopen/device_properties.xml",
              devicePropertiesXml(
                  "<PluginList><Plugin>orlix_bus_api_canopen_testplugin</Plugin></PluginList>"
                  "<BusList><Bus><Type>Orx::CParloCANopenBus</Type><BusName>CAN1</BusName></Bus></BusList>"
                  "<DeviceList>"
                  + canopenDriver("Drive", "<CANopenDevice>Zub::DS402::CDriveDevice</CANopenDevice><NodeId>5</NodeId>")
                  + canopenDriver("DriveAgain",
                                  "<CANopenDevice>Zub::DS402::CDriveDevice</CANopenDevice><NodeId>5</NodeId>")
                  + canopenDriver("Io", "<CANopenDevice NodeId=\"127\">Zub::CDS401GenericIoDevice</CANopenDevice>")
                  + "<Device Name=\"Sensors\"><Type>Orx::CSimAnalogInDevice</Type></Device>"
                    "</DeviceList>"));
    return dir.file("CANopen");
}

dev_hdl configuredDevice(const std::string& name)
{
    return deviceHandleOf(Orx::CEnvironment::getInstance()->deviceRegistry().get(name).get());
}

using CANopenNodeIdTest = CBusApiTest;

TEST_F(CANopenNodeIdTest, OpeningRegistersTheCANopenPluginAfterTheSimulation)
{
    CTempDir dir;
    const std::string folder = canopenConfiguration(dir);
    CLogCapture env("EnvLogger");
    ASSERT_EQ(OXB_Open(folder.c_str(), ORLIX_BUS_API_TEST_PLUGIN_DIR), 0) << lastError();

    std::vector<std::string> registrations;
    for (const std::string& message : env.messages())
        if (message.rfind("Registering ", 0) == 0)
            registrations.push_back(message);
    EXPECT_EQ(registrations, (std::vector<std::string>{"Registering Device plugin factories",
                                                       "Registering Sim plugin factories",
                                                       "Registering CANopen plugin factories",
                                                       "Registering Local plugin factories"}));
}

TEST_F(CANopenNodeIdTest, NodeIdOfEachCANopenDevice)
{
    CTempDir dir;
    ASSERT_EQ(OXB_Open(canopenConfiguration(dir).c_str(), ORLIX_BUS_API_TEST_PLUGIN_DIR), 0) << lastError();

    EXPECT_EQ(OXB_GetNodeId(configuredDevice("Drive")), 5);
    EXPECT_EQ(OXB_GetNodeId(configuredDevice("DriveAgain")), 5);
    EXPECT_EQ(OXB_GetNodeId(configuredDevice("Io")), 127);
    EXPECT_EQ(OXB_IsSimulated(configuredDevice("Io")), 0);
}

TEST_F(CANopenNodeIdTest, DevicesWithoutCANopenNodeAnswerNotSupported)
{
    CTempDir dir;
    ASSERT_EQ(OXB_Open(canopenConfiguration(dir).c_str(), ORLIX_BUS_API_TEST_PLUGIN_DIR), 0) << lastError();

    OXB_SetLastErrorString("earlier");
    CLogCapture api("CApiLogger");
    // An object dictionary in memory is no CANopen node.
    EXPECT_EQ(OXB_GetNodeId(configuredDevice("Sensors")), -95);
    EXPECT_EQ(lastError(), "earlier");
    EXPECT_TRUE(api.records().empty());

    // A handle of the closed configuration is no device any more.
    const dev_hdl drive = configuredDevice("Drive");
    ASSERT_EQ(OXB_Close(), 0);
    EXPECT_EQ(OXB_GetNodeId(drive), -22);
    EXPECT_EQ(lastError(), "Invalid device handle parameter");
}

// A PDO mapping that does not convert is refused while the configuration is
// read, with the device, the key and the text: the opening fails, nothing
// is left open.
TEST_F(CANopenNodeIdTest, APdoMappingThatDoesNotConvertFailsTheOpening)
{
    CTempDir dir;
    dir.write("Pdo/device_properties.xml",
              devicePropertiesXml(
                  "<BusList><Bus><Type>Orx::CParloCANopenBus</Type><BusName>CAN1</BusName></Bus></BusList>"
                  "<DeviceList><Device Name=\"Io3\"><Type>Orx::CMultiIoCANopenDS401</Type><Bus>CAN1</Bus>"
                  "<CANopenDevice>Zub::CDS401GenericIoDevice</CANopenDevice><NodeId>3</NodeId>"
                  "<PDOConfig><RPDO No=\"0\" Mapped=\"62000108\" Mapped=\"6200zz08\"/></PDOConfig>"
                  "</Device></DeviceList>"));
    EXPECT_EQ(OXB_Open(dir.file("Pdo").c_str(), nullptr), -515);
    EXPECT_EQ(lastError(), "Device \"Io3\": Value \"6200zz08\" of RPDO 0 Mapped is not a hexadecimal number "
                           "from 0 to FFFFFFFF");
    EXPECT_FALSE(Orx::CEnvironment::getInstance()->deviceRegistry().exists("Io3"));
}

} // namespace
} // namespace OrxTest
