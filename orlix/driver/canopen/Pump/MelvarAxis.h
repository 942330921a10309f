// The piston axis of the Melvar syringe pump: an Elmo axis coupled as a
// gantry to a second Elmo axis (enable, disable, fault reset and the state
// queries include it), with a CiA 406 linear encoder measuring the piston
// directly. Its digital inputs carry bits 14 and 15 from the drive's
// manufacturer status register (1002h).
#pragma once

#include "orlix/driver/canopen/Axis/DS402DigitalIn.h"
#include "orlix/driver/canopen/Axis/ElmoAxis.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

class CEncoderCANopenDS406;
class CMelvarAxisPrivate;

class ORLIX_CANOPEN_EXPORT CMelvarAxis : public CElmoAxis
{
public:
    CMelvarAxis(Zub::DS402::CDriveDevice* drive, const boost::property_tree::ptree& properties);
    ~CMelvarAxis() override;

    // Under the own lock, the slave's taken inside it.
    void clearFault() override;
    void enable() override;
    void disable() override;
    bool isEnabled() override;
    bool isInFaultState() override;
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Binds "GantrySlave" and "LinearEncoder", then the Elmo connect. A
    // slave chain that leads back to this axis is refused with
    // CConfigurationException before the drive is touched.
    void connectToDevice() override;
    void disconnectFromDevice() override;

    // In the axis's position and velocity units; not-a-number when the unit
    // is no length (speed). Without a CiA 406 encoder: CDeviceAccessException 517.
    double linearEncoderPosition() const;
    double linearEncoderSpeed() const;

    CElmoAxis* gantrySlave() const;
    static void registerDeviceFactory();

private:
    CEncoderCANopenDS406* linearEncoder() const;
    CMelvarAxisPrivate* d_func();
    const CMelvarAxisPrivate* d_func() const;
};

class ORLIX_CANOPEN_EXPORT CMelvarAxisDigitalIn : public CDS402StandardDigitalIn
{
public:
    explicit CMelvarAxisDigitalIn(CAxisCANopenDS402* axis);
    ~CMelvarAxisDigitalIn() override;
    std::uint32_t getInputs() const override;
};

// "Orx::CMelvarAxis" on a "Zub::Elmo::CElmoDrive" node; marked "Simulated"
// it is "Orx::CVantis2XLSimAxis".
class ORLIX_CANOPEN_EXPORT CMelvarAxisFactory : public CAbstractAxisFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    const char* simulatedTypeName() const override;
};

} // namespace Orx
