// The fourth-generation pump axis on an EPOS4 drive: the EPOS4 axis with the
// pump's force monitoring (which also guards every move), its configuration
// word, digital outputs partly multiplexed onto an analog output, and a
// check of the absolute encoder. Once the environment has connected, the
// force-limit output is capped at the device maximum.
#pragma once

#include "orlix/driver/canopen/Axis/Epos4Axis.h"
#include "orlix/driver/canopen/Pump/IVantis4AxisInterface.h"
#include "orlix/driver/canopen/Pump/Vantis4CfgBitfield.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Zub {
namespace Epos4 {
class CEpos4Drive;
}
} // namespace Zub

namespace Orx {

class CVantis4AxisPrivate;

class ORLIX_CANOPEN_EXPORT CVantis4Axis : public IVantis4AxisInterface, public CEpos4Axis
{
public:
    CVantis4Axis(Zub::Epos4::CEpos4Drive* drive, const boost::property_tree::ptree& properties);
    // Leaves the environment's connected signal first.
    ~CVantis4Axis() override;

    // CiA 402 connect, the configuration word (210Ch sub 3), the output
    // shadow, the channels with the LED, then monitoring on.
    void connectToDevice() override;
    // The interface's switch, then bit 0 of 3141h sub 2 (cleared when on).
    void enableForceMonitoring(bool on) override;
    // From the trailing bits of 3012h sub 6; may wait 1000 ms for a re-read.
    bool hasAbsolutEncoderError() const override;

    void moveToPos(double position, double velocity) override;
    void moveDistance(double distance, double velocity) override;
    void moveWithVelocity(double velocity) override;
    // The EPOS axis's keys, then Max_kN.
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Id 0 switches force monitoring (on for every value but 0); others are
    // refused by the device base, as is every read.
    void setDeviceProperty(int id, double value) override;
    double deviceProperty(int id) const override;

    CVantis4CfgBitfield deviceConfig() const;
    Zub::Epos4::CEpos4Drive* epos4CANopenDrive() const;
    IDeviceInterface* device() override;

private:
    // On the environment's connected: the output capped at Max_kN.
    void capForceLimitOutput();
    CVantis4AxisPrivate* d_func();
    const CVantis4AxisPrivate* d_func() const;
};

// "Orx::CVantis4Axis" on a "Zub::Epos4::CEpos4Drive" node; marked
// "Simulated" it is "Orx::CVantis4SimAxis".
class ORLIX_CANOPEN_EXPORT CVantis4AxisFactory : public CAbstractAxisFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    const char* simulatedTypeName() const override;
};

} // namespace Orx
