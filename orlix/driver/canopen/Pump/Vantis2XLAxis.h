// The 2VI pump axis on an Elmo drive: the Elmo axis with the 2VI service
// interface (service mode, force limit in the drive, six service channels,
// complex tasks). Its digital inputs carry bits 14 and 15 from the drive's
// manufacturer status register (1002h).
#pragma once

#include "orlix/driver/canopen/Axis/DS402DigitalIn.h"
#include "orlix/driver/canopen/Axis/ElmoAxis.h"
#include "orlix/driver/canopen/Pump/Vantis2XLAxisBase.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

class ORLIX_CANOPEN_EXPORT CVantis2XLAxis : public CElmoAxis, public CVantis2XLAxisBase<CElmoAxis>
{
public:
    CVantis2XLAxis(Zub::DS402::CDriveDevice* drive, const boost::property_tree::ptree& properties);
    ~CVantis2XLAxis() override;

    // A stop also ends a running complex task (at its next processing),
    // also when the drive's stop throws.
    void stopMove() override;
    void stopQuickly() override;
    double maxPosition() override;
    double maxVelocity() override;
    // The CiA 402 axis's keys, then the four service keys.
    void setProperties(const boost::property_tree::ptree& properties) override;
    // The Elmo connect, the force limit of the current mode to the drive,
    // then the service channels and the task machine.
    void connectToDevice() override;
    void disconnectFromDevice() override;
    std::string getDevErrMsg(std::uint32_t error) const override;

    // 1 to 20FCh sub 1 / sub 2; a negative result throws CDeviceAccessException.
    void resetAbsoluteEncoderPosition() override;
    void resetAbsoluteEncoderError() override;

    IDeviceInterface* device() override;
};

// 60FDh with bits 14 and 15 from 1002h when that read succeeds.
class ORLIX_CANOPEN_EXPORT CVantis2XLAxisDigitalIn : public CDS402StandardDigitalIn
{
public:
    explicit CVantis2XLAxisDigitalIn(CAxisCANopenDS402* axis);
    ~CVantis2XLAxisDigitalIn() override;
    std::uint32_t getInputs() const override;
};

// "Orx::CVantis2XLAxis" on a CiA 402 drive node; marked "Simulated" it is
// "Orx::CVantis2XLSimAxis".
class ORLIX_CANOPEN_EXPORT CVantis2XLAxisFactory : public CAbstractAxisFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    const char* simulatedTypeName() const override;
};

} // namespace Orx
