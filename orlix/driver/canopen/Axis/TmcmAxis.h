// One axis (logical device 0, 1 or 2) of a Trinamic TMCM three-axis stepper
// module: the CiA 402 axis that clears a drive fault on enable (once, and
// only for a drive in fault), brings the drive to a disabled state before
// the bus writes its preconfigured entries, and can offer the module's
// digital inputs (2702h) and outputs (2703h sub 1) as I/O devices through
// the "IO" element. The axes of one module share its node.
#pragma once

#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Orx {

class CDS402DigitalIn;
class CDS402DigitalOut;

class ORLIX_CANOPEN_EXPORT CTmcmAxis : public CAxisCANopenDS402
{
public:
    CTmcmAxis(Zub::DS402::CDriveDevice* drive, const std::string& name);
    ~CTmcmAxis() override;

    // Retries once after clearing the fault, for code 1604 only.
    void enable() override;
    // "IO.<xmlattr>.DigIn" / "IO.<xmlattr>.DigOut" make the I/O devices.
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Clear fault, disable, wait up to 1000 ms for the drive to leave
    // operation enabled, then the entries.
    void writePreconfiguredObjDictEntries() override;

    // Null unless configured.
    CDS402DigitalIn* digitalIn() const;
    CDS402DigitalOut* digitalOut() const;
};

class ORLIX_CANOPEN_EXPORT CTmcmAxisFactory : public CAxisCANopenDS402Factory
{
public:
    CTmcmAxisFactory();
    ~CTmcmAxisFactory() override;
    // "Orx::CTmcmAxis".
    std::string getTypeName() const override;

protected:
    CAxisCANopenDS402* createAxisCANopenDS402(Zub::DS402::CDriveDevice* drive, const std::string& name) override;
    // "Zub::Trinamic::CTmcmLogicalDrive".
    const char* driveClassName() const override;
    bool isExpectedDrive(Zub::CLogicalDevice* device) const override;
};

} // namespace Orx
