// Common ground of the tests of loop inputs, outputs and local controller
// channels on fake devices: a fresh environment, an empty call journal, and
// one fake device of each kind with named channels on it.
//   AIDev  analog inputs   "Temp" (0), "Temp2" (1)
//   AODev  analog outputs  "Heater" (0), limits 0 to 100
//   DODev  digital outputs "Switch" (0), "Enable" (1), "Pwm" (2)
//   Pump1  a peristaltic pump on the fake axis "PumpDrive", 10 ml/min at most
#pragma once

#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/pump/PeristalticPump.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/FakeIoDevices.h"

#include <memory>
#include <string>

namespace OrxTest {

class CLocalIoFixture : public CEnvironmentTestBase
{
protected:
    CLocalIoFixture()
    {
        boost::property_tree::ptree limits;
        limits.put("OutputValueMin", 0);
        limits.put("OutputValueMax", 100);
        heater->setProperties(limits);
        const boost::property_tree::ptree defaults;
        for (Orx::CDigitalOutChannel* channel : {switchChannel.get(), enable.get(), pwm.get()})
            channel->setProperties(defaults);
        boost::property_tree::ptree drive;
        drive.put("MaxPosition", 1000 * 2048);
        drive.put("MinPosition", 0);
        // 10 revolutions per minute of 1 ml each.
        drive.put("MaxVelocity", 10000);
        pumpDrive.setProperties(drive);
        pump = std::make_unique<Orx::CPeristalticPump>(&pumpDrive, "Pump1");
    }

    // A tree from an XML body, e.g. "<Channel>Temp</Channel>".
    static boost::property_tree::ptree tree(const std::string& body)
    {
        return parseXml("<E>" + body + "</E>").get_child("E");
    }

    CFakeAnalogInDevice analogIn{"AIDev"};
    CFakeAnalogOutDevice analogOut{"AODev"};
    CFakeDigitalOutDevice digitalOut{"DODev"};
    CFakeAxis pumpDrive{"PumpDrive"};
    std::unique_ptr<Orx::CAnalogInChannel> temp =
        std::make_unique<Orx::CAnalogInChannel>("Temp", &analogIn, 0);
    std::unique_ptr<Orx::CAnalogInChannel> temp2 =
        std::make_unique<Orx::CAnalogInChannel>("Temp2", &analogIn, 1);
    std::unique_ptr<Orx::CAnalogOutChannel> heater =
        std::make_unique<Orx::CAnalogOutChannel>("Heater", &analogOut, 0);
    std::unique_ptr<Orx::CDigitalOutChannel> switchChannel =
        std::make_unique<Orx::CDigitalOutChannel>("Switch", &digitalOut, 0, false);
    std::unique_ptr<Orx::CDigitalOutChannel> enable =
        std::make_unique<Orx::CDigitalOutChannel>("Enable", &digitalOut, 1, false);
    std::unique_ptr<Orx::CDigitalOutChannel> pwm =
        std::make_unique<Orx::CDigitalOutChannel>("Pwm", &digitalOut, 2, false);
    std::unique_ptr<Orx::CPeristalticPump> pump;
};

} // namespace OrxTest
