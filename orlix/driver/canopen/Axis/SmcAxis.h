// The axis on a Nanotec SMC stepper controller: the CiA 402 axis that moves
// with a velocity in velocity mode (the drive has no profile velocity mode)
// and reports the tighter of its configured and the drive's software
// position limits. Every SMC axis has a node of its own.
#pragma once

#include "orlix/device/AbstractAxisFactory.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Zub {
namespace Nanotec {
class CSmcDrive;
}
} // namespace Zub

namespace Orx {

class ORLIX_CANOPEN_EXPORT CSmcAxis : public CAxisCANopenDS402
{
public:
    CSmcAxis(Zub::Nanotec::CSmcDrive* drive, const std::string& name);
    ~CSmcAxis() override;

    // The drive's 16-bit target velocity (6042h): a device velocity beyond
    // it is refused with COutOfRangeException and nothing is sent.
    void moveWithVelocity(double velocity) override;
    double maxPosition() override;
    double minPosition() override;

private:
    Zub::Nanotec::CSmcDrive* smcDrive() const;
};

class ORLIX_CANOPEN_EXPORT CSmcAxisFactory : public CAbstractAxisFactory
{
public:
    CSmcAxisFactory();
    ~CSmcAxisFactory() override;
    // "Orx::CSmcAxis".
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
