// The axis on an Elmo drive: the CiA 402 axis with the drive's two analog
// inputs (2205h) and its standard digital inputs and outputs as the devices
// "<axis>AnalogIn", "<axis>DigitalIn" and "<axis>DigitalOut", input changes
// from PDOs as channel events, and a gantry-slave mode in which connect
// leaves the drive to the gantry master. Base of the 2VI and Melvar pump
// axes.
#pragma once

#include "orlix/device/AbstractAxisFactory.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Zub {
namespace Elmo {
class CElmoDrive;
}
} // namespace Zub

namespace Orx {

class CElmoAxisPrivate;

class ORLIX_CANOPEN_EXPORT CElmoAxis : public CAxisCANopenDS402
{
public:
    enum eLimitSwitch { NEGATIVE_LIMIT_SWITCH = 0, POSITIVE_LIMIT_SWITCH = 1 };

    // Makes the analog input and the standard digital devices always.
    CElmoAxis(Zub::DS402::CDriveDevice* drive, const std::string& name, CElmoAxisPrivate* d = nullptr);
    CElmoAxis(const CElmoAxis&) = delete;
    CElmoAxis& operator=(const CElmoAxis&) = delete;
    // Detaches from the node's process-data changes first.
    ~CElmoAxis() override;

    // A gantry slave ("Type.<xmlattr>.IsGantrySlave") sends nothing here.
    void connectToDevice() override;

    // Null when the drive is a CiA 402 drive of another make.
    Zub::Elmo::CElmoDrive* elmoCANopenDrive() const;
    // Bit 0 (negative) or 1 (positive) of 60FDh.
    bool readLimitSwitchActive(eLimitSwitch which) const;

protected:
    CElmoAxisPrivate* d_func();
    const CElmoAxisPrivate* d_func() const;
};

class ORLIX_CANOPEN_EXPORT CElmoAnalogIn : public IAnalogInInterface
{
public:
    explicit CElmoAnalogIn(CAxisCANopenDS402* axis);
    ~CElmoAnalogIn() override;
    // The raw value of 2205h sub channel + 1; channel 2 or more throws
    // std::range_error.
    double readInput(unsigned char channel) override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

private:
    CAxisCANopenDS402* m_axis;
};

class ORLIX_CANOPEN_EXPORT CElmoAxisFactory : public CAbstractAxisFactory
{
public:
    CElmoAxisFactory();
    ~CElmoAxisFactory() override;
    // "Orx::CElmoAxis".
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
