/*
 * Extends the sim_io property file instead of keeping a second full copy: the three devices below
 * go in front of the first closing DeviceList tag, and the result is written into the every_api
 * folder of the caller's temporary directory. The folder's path is returned, ready for OXB_Open.
 */
#include "tests/orlix/c_api/EveryApiConfiguration.h"

#include <gtest/gtest.h>

namespace OrxTest {

namespace {

const char* const kBusApiDevices = R"(
      <Device Name="Drive">
        <Type>Orx::CSimAxis</Type>
        <Simulated>true</Simulated>
        <PositionUnitsPerRevolution>1000</PositionUnitsPerRevolution>
        <VelocityUnitsPerRPM>1000</VelocityUnitsPerRPM>
        <RevolutionsPerMeter>1000</RevolutionsPerMeter>
        <MinPosition>0</MinPosition>
        <MaxPosition>10000</MaxPosition>
      </Device>
      <Device Name="Syringe">
        <Type>Orx::CSyringePump</Type>
        <DriveDevice>Drive</DriveDevice>
        <SyringeMillilitersPerMillimeter>0.1</SyringeMillilitersPerMillimeter>
        <SyringeMaxPistonStroke_mm>10</SyringeMaxPistonStroke_mm>
      </Device>
      <Device Name="Sensors">
        <Type>Orx::CSimAnalogInDevice</Type>
      </Device>
    )";

} // namespace

std::string everyApiConfiguration(const CTempDir& dir)
{
    std::string xml = CTempDir::read(std::string(ORLIX_CONFIG_DIR) + "/sim_io/device_properties.xml");
    const std::string::size_type end = xml.find("</DeviceList>");
    // A fatal gtest assertion needs a void function, so this one goes on after a failure; the
    // check below then keeps insert from throwing at npos.
    EXPECT_NE(end, std::string::npos);
    if (end != std::string::npos)
        xml.insert(end, kBusApiDevices);
    dir.write("every_api/device_properties.xml", xml);
    return dir.file("every_api");
}

} // namespace OrxTest
