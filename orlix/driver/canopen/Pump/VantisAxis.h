// The classic pump axis: an EPOS axis that learns its mechanics from the
// drive. The drive's customer memory (200Ch) holds the axis length, the pump
// configuration word and, in its newer layout, the gear as a fraction; from
// these the axis takes its travel limits, its product type and the factors
// that make one revolution one millimetre of plunger travel.
#pragma once

#include "orlix/driver/canopen/Axis/EposAxis.h"
#include "orlix/driver/canopen/Pump/VantisCfgBitfield.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

class CVantisAxisPrivate;

class ORLIX_CANOPEN_EXPORT CVantisAxis : public CEposAxis
{
public:
    // Named from the properties; reads "ValveInstalled".
    CVantisAxis(Zub::Epos::CEposDrive* drive, const boost::property_tree::ptree& properties);
    ~CVantisAxis() override;

    // The EPOS axis's keys, then "HomingMethod" (default 18) as the default
    // homing method of a calibration.
    void setProperties(const boost::property_tree::ptree& properties) override;

    CVantisCfgBitfield configWord() const;
    bool isValveInstalled() const;
    // Motor revolutions per millimetre.
    double gearFactor() const;

    static void registerDeviceFactory();

protected:
    // With "ReadAxisConfigFromDevice": limits, product type, valve and the
    // unit factors. A gear of 0 (or an empty table entry) stops the read
    // with CDeviceAccessException 515.
    void readAxisCfgFromDevice() override;
    void readCommonAxisCfgFromDevice();
    void readLegacyAxisCfgFromDevice();
    void readNewAxisCfgFromDevice();

    CVantisAxisPrivate* d_func();
    const CVantisAxisPrivate* d_func() const;
};

// "Vantis::CVantisAxis" on a "Zub::Epos::CEposDrive" node; marked
// "Simulated" it is "Vantis::CVantisSimAxis".
class ORLIX_CANOPEN_EXPORT CVantisAxisFactory : public CAbstractAxisFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    const char* simulatedTypeName() const override;
};

} // namespace Orx
