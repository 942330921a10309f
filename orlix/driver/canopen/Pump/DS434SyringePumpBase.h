// What the CiA 434 syringe pump drivers of both firmware generations share:
// unit conversion against the units the device reports, the dosing
// arithmetic (the device counts the volume in the syringe, the pump the
// volume dispensed), the limits and syringe read at connect, and the checks
// that keep values the device cannot represent off the bus.
#pragma once

#include "orlix/device/pump/ISyringePumpInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <cstdint>
#include <string>

namespace Zub {
namespace DS434Pump {
class CSyringePumpDeviceBase;
}
} // namespace Zub

namespace Orx {

class CDS434PumpSiUnits;
class CDS434SyringePumpPrivate;

class ORLIX_CANOPEN_EXPORT CDS434SyringePumpBase : public ISyringePumpInterface, public CCANopenDeviceImpl
{
public:
    ~CDS434SyringePumpBase() override;

    IDeviceInterface* device() override;
    // A flow of 0 would never end: refused (CFlowOutOfRangeException). Flows
    // and volumes the device cannot hold as signed 32-bit numbers (NaN and
    // infinities included) are refused with the pump's range exceptions;
    // nothing is sent.
    void pumpVolume(double volume, double flow) override;
    void setSyringeFillLevel(double level, double flow) override;
    // Towards the empty end for a positive flow, the full end for a negative
    // one; flow 0 stops like stopPumping.
    void generateFlow(double flow) override;
    void changeFlow(double flow) override;
    void stopPumping() override;
    // Writes the ramp in the device's units.
    void setFlowProfile(double acceleration, double deceleration) override;
    // The steepest ramp the device allows, then the stop.
    void stopPumpingQuickly() override;
    double actualFlow(eActualFlowMode mode) override;
    double targetFlow() override;
    double maximumFlow() override;
    double minimumFlow() override;
    double maximumVolume() override;
    // The negated device count.
    double accumulatedVolume() override;
    CPumpSiUnits* siUnits() override;
    bool isEnabled() override;
    bool isInFaultState() override;
    double minimumVolume() override;
    double travelRange_mm() override;

    // Units, limits and syringe from the device, then the syringe through
    // setSyringe, which leaves the pump enabled.
    void connectToDevice() override;
    // Units become µl and µl/s, then the device's and the syringe pump's keys.
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Id 0: the maximum force (N), -1 when not configured.
    double deviceProperty(int id) const override;
    // The profile's device events go to the listener directly.
    void setEventListener(Zub::IEventListener* listener) override;
    Zub::CLogicalDevice* getCANopenDevice() const override;

    CDS434PumpSiUnits* ds434Units() const;

protected:
    CDS434SyringePumpBase(const std::string& name, CDS434SyringePumpPrivate* d);
    CDS434SyringePumpPrivate* pumpPrivate() const;
    Zub::DS434Pump::CSyringePumpDeviceBase* profile() const;

    // The profile's dose, relative or absolute, in device units.
    virtual int profileDose(bool absolute, int volume, int flow) = 0;
    // The device units of volume, flow and the ramps.
    virtual void readDeviceUnits() = 0;
    // The flow and volume limits and the travel range; a firmware that holds
    // more limits reads them too.
    virtual void readLimitsFromDevice();
    // The steepest flow ramp, in device units.
    virtual unsigned int steepestFlowAcceleration() = 0;
    // The object holding the syringe's maximum volume.
    virtual unsigned short syringeMaximumVolumeObject() const = 0;
    // What the pump registers with the profile at connect.
    virtual void connectProfileListeners();
    // Additional keys, read between the units and the bases' keys.
    virtual void readOwnProperties(const boost::property_tree::ptree& properties);

    // Device flow and volume of SI values, refused beyond signed 32 bits.
    int deviceFlow(double flow) const;
    int deviceVolume(double volume) const;
    // Throws a negative result, logged first.
    static void check(int result);
    // The FSA command, then the wait for the state (1000 ms).
    void fsaStep(unsigned char command, unsigned char state);
    // The steps to Idle and to Direct execution.
    void toIdle();
    void toDirectExecution();
    unsigned char fsaState();
    // The syringe's millilitres per millimetre and maximum dosable volume.
    void writeSyringeParameters(const CSyringe& syringe);
    std::uint32_t readU32(unsigned short index, unsigned char subIndex);
    void writeU32(unsigned short index, unsigned char subIndex, std::uint32_t value);

private:
    void dose(bool absolute, double volume, double flow);
};

} // namespace Orx
