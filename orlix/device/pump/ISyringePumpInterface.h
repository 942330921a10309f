// The abstract syringe pump: a pump that owns one syringe, reports its fill
// level (the negated accumulated volume) and adds calibration, position
// counter and syringe operations. Its operations follow the 31 of the pump
// interface in a fixed order shared with the pump drivers; do not reorder.
#pragma once

#include "orlix/device/orlix_device_export.h"
#include "orlix/device/pump/IPumpInterface.h"

namespace Orx {

class CSyringe;
class IDeviceIoInterface;
class ISyringePumpInterfacePrivate;

class ORLIX_DEVICE_EXPORT ISyringePumpInterface : public IPumpInterface
{
public:
    ISyringePumpInterface(const std::string& name, ISyringePumpInterfacePrivate* d);

    // The syringe, read under the device-access lock.
    IPumpContainerInterface* container() override;

    // References the piston drive at the given flow.
    virtual void calibrate(double flow) = 0;
    virtual bool isCalibrationFinished() = 0;
    // Copies the syringe under the device-access lock. A syringe whose
    // geometry is not finite and positive throws COutOfRangeException and
    // the pump keeps its syringe.
    virtual void setSyringe(const CSyringe& syringe);
    virtual void setSyringeFillLevel(double level, double flow) = 0;
    virtual bool isReferencedToHome() = 0;
    virtual void restorePositionCounter(int counter) = 0;
    virtual long long readPositionCounter() = 0;
    // The smallest allowed fill level.
    virtual double minimumVolume() = 0;
    virtual double travelRange_mm() = 0;
    virtual IDeviceIoInterface* ioInterface();
    // The valve, then "Syringe" (attributes "PistonStroke_mm" and
    // "InnerDiameter_mm") or the flat "SyringeMillilitersPerMillimeter" and
    // "SyringeMaxPistonStroke_mm", then "MaximumForce_N".
    virtual void setProperties(const boost::property_tree::ptree& properties);

    using IPumpInterface::generateFlow;
    const CSyringe* syringe() const;
    double syringeFillLevel();
    SiUnits::CValueWithUnit syringeFillLevelWithUnit(const SiUnits::CUnit& unit);
    void setSyringeFillLevel(const SiUnits::CValueWithUnit& level,
                             const SiUnits::CValueWithUnit& flow);
    // Whether the fill level after pumping volume stays within the syringe's
    // limits, allowing 0.1 % of the maximum volume beyond either end.
    bool canPumpVolume(double volume);
    void emptySyringe(double flow);
    void refillSyringe(double flow);

protected:
    ISyringePumpInterfacePrivate* d_func();
    const ISyringePumpInterfacePrivate* d_func() const;
};

} // namespace Orx
