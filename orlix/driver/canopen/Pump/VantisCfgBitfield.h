// The 32-bit pump configuration word of a classic pump axis, kept in the
// drive's customer memory. Bit 31 selects the layout: older drives (clear)
// pack gear and spindle indices, newer ones (set) a 7-bit product type and a
// unique id. The setters write the newer layout only.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "zub/HasFlags.h"

namespace Orx {

class ORLIX_CANOPEN_EXPORT CVantisCfgBitfield : public Zub::CHasFlags<unsigned int>
{
public:
    // Motor revolutions per spindle revolution, by gear type (bits 3-5).
    static const double GearRatios[8];
    // Millimetres of travel per spindle revolution, by spindle type (bits 6-8).
    static const double SpindleSlopes[8];

    CVantisCfgBitfield(unsigned int value = 0) : Zub::CHasFlags<unsigned int>(value) {}

    bool isV2() const;

    // --- layout 1 ---
    int v1_encoderType() const;
    int v1_gearType() const;
    double v1_gearRatio() const;
    int v1_spindleType() const;
    double v1_spindleSlope() const;
    // Motor revolutions per millimetre of plunger travel; not finite or 0
    // when either index names an empty table entry.
    double v1_gearFactor() const;
    bool v1_hasValve() const;
    int v1_axisType() const;
    int v1_doubleType() const;
    int v1_valveType() const;
    int v1_productType() const;

    // --- layout 2 ---
    bool v2_hasValve() const;
    int v2_axisType() const;
    int v2_doubleType() const;
    int v2_valveType() const;
    int v2_productType() const;
    int v2_uniqueID() const;

    // --- whichever layout bit 31 selects ---
    int axisType() const;
    int doubleType() const;
    bool hasValve() const;
    int productType();
    int valveType() const;

    // Layout-2 positions, whatever bit 31 holds.
    void setV2(bool on);
    void setValveInstalled(bool on);
    void setAxisType(int value);
    void setDoubleType(int value);
    void setProductType(int value);
    void setUniqueID(int value);
};

} // namespace Orx
