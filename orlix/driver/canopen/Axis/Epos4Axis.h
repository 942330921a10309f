// The axis on a maxon EPOS4 drive: the ULF EPOS axis with the drive's analog
// inputs (3160h) and outputs (3182h) and its standard CiA 402 digital
// inputs and outputs as the devices "<axis>AnalogIn", "<axis>AnalogOut",
// "<axis>DigitalIn" and "<axis>DigitalOut"; input changes that arrive in
// PDOs become channel events. Base of the fourth-generation pump axis.
#pragma once

#include "orlix/device/AbstractAxisFactory.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/driver/canopen/Axis/EposAxisBase.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Zub {
namespace Epos4 {
class CEpos4Drive;
}
} // namespace Zub

namespace Orx {

class CEpos4AxisPrivate;

class ORLIX_CANOPEN_EXPORT CEpos4Axis : public CEposAxisBase
{
public:
    // Without d, the standard digital I/O devices are made too; a derived
    // axis that passes its own part makes its digital devices itself.
    CEpos4Axis(Zub::Epos4::CEpos4Drive* drive, const std::string& name, CEpos4AxisPrivate* d = nullptr);
    CEpos4Axis(const CEpos4Axis&) = delete;
    CEpos4Axis& operator=(const CEpos4Axis&) = delete;
    // Detaches from the node's process-data changes first.
    ~CEpos4Axis() override;

protected:
    CEpos4AxisPrivate* d_func();
    const CEpos4AxisPrivate* d_func() const;
};

class ORLIX_CANOPEN_EXPORT CEpos4AnalogIn : public IAnalogInInterface
{
public:
    explicit CEpos4AnalogIn(CAxisCANopenDS402* axis);
    ~CEpos4AnalogIn() override;
    // The raw value of 3160h sub channel + 1; channel 2 or more throws
    // std::range_error.
    double readInput(unsigned char channel) override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

private:
    CAxisCANopenDS402* m_axis;
};

class ORLIX_CANOPEN_EXPORT CEpos4AnalogOut : public IAnalogOutInterface
{
public:
    explicit CEpos4AnalogOut(CAxisCANopenDS402* axis);
    ~CEpos4AnalogOut() override;
    // The value rounded (halves away from zero) to 3182h sub channel + 1; a
    // value that is no 32-bit number is refused with COutOfRangeException.
    void writeOutput(unsigned int channel, double value) override;
    double readOutput(unsigned int channel) override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

private:
    CAxisCANopenDS402* m_axis;
};

class ORLIX_CANOPEN_EXPORT CEpos4AxisFactory : public CAbstractAxisFactory
{
public:
    CEpos4AxisFactory();
    ~CEpos4AxisFactory() override;
    // "Orx::CEpos4Axis".
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
