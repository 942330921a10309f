/*
 * Decodes the pump configuration word, whose fields sit at different places in an older and a
 * newer layout. Bit 31 tells them apart, and the accessors without a prefix use it to pick the
 * matching reader. The older layout carries gear and spindle as table indexes, from which the gear
 * factor is computed. The setters write the newer layout's positions without looking at bit 31.
 */
#include "orlix/driver/canopen/Pump/VantisCfgBitfield.h"

namespace Orx {

// 0.7058835 is the slope the drives were calibrated with, not 12/17.
const double CVantisCfgBitfield::GearRatios[8] = {1.0, 14.0625, 23.676923076923, 29.16, 33.0625, 0.0, 0.0, 0.0};
// Both tables have eight entries, so every value of a three-bit field is a valid index; 0.0 marks
// a type without a value, which the legacy axis read refuses.
const double CVantisCfgBitfield::SpindleSlopes[8] = {0.7058835, 1.0, 1.5, 2.0, 2.5, 0.0, 0.0, 0.0};

bool CVantisCfgBitfield::isV2() const { return isBitNoSet(31); }

int CVantisCfgBitfield::v1_encoderType() const { return static_cast<int>(getPartBits(3, 0)); }
int CVantisCfgBitfield::v1_gearType() const { return static_cast<int>(getPartBits(3, 3)); }
double CVantisCfgBitfield::v1_gearRatio() const { return GearRatios[v1_gearType()]; }
int CVantisCfgBitfield::v1_spindleType() const { return static_cast<int>(getPartBits(3, 6)); }
double CVantisCfgBitfield::v1_spindleSlope() const { return SpindleSlopes[v1_spindleType()]; }
// A slope of 0.0 gives infinity or not-a-number here, so both table values are to be checked
// first, as the axis does.
double CVantisCfgBitfield::v1_gearFactor() const { return v1_gearRatio() / v1_spindleSlope(); }
bool CVantisCfgBitfield::v1_hasValve() const { return isBitNoSet(9); }
int CVantisCfgBitfield::v1_axisType() const { return static_cast<int>(getPartBits(3, 11)); }
int CVantisCfgBitfield::v1_doubleType() const { return static_cast<int>(getPartBits(3, 17)); }
int CVantisCfgBitfield::v1_valveType() const { return static_cast<int>(getPartBits(3, 20)); }
int CVantisCfgBitfield::v1_productType() const { return static_cast<int>(getPartBits(1, 23)); }

// From here the fields fill the word without gaps, from the valve in bit 0 to the ID in bits 17 to
// 30, just below the layout bit.
bool CVantisCfgBitfield::v2_hasValve() const { return isBitNoSet(0); }
int CVantisCfgBitfield::v2_axisType() const { return static_cast<int>(getPartBits(3, 1)); }
int CVantisCfgBitfield::v2_doubleType() const { return static_cast<int>(getPartBits(3, 4)); }
int CVantisCfgBitfield::v2_valveType() const { return static_cast<int>(getPartBits(3, 7)); }
int CVantisCfgBitfield::v2_productType() const { return static_cast<int>(getPartBits(7, 10)); }
int CVantisCfgBitfield::v2_uniqueID() const { return static_cast<int>(getPartBits(14, 17)); }

int CVantisCfgBitfield::axisType() const { return isV2() ? v2_axisType() : v1_axisType(); }
int CVantisCfgBitfield::doubleType() const { return isV2() ? v2_doubleType() : v1_doubleType(); }
bool CVantisCfgBitfield::hasValve() const { return isV2() ? v2_hasValve() : v1_hasValve(); }
int CVantisCfgBitfield::productType() { return isV2() ? v2_productType() : v1_productType(); }
int CVantisCfgBitfield::valveType() const { return isV2() ? v2_valveType() : v1_valveType(); }

void CVantisCfgBitfield::setV2(bool on) { setBitNo(31, on); }
void CVantisCfgBitfield::setValveInstalled(bool on) { setBitNo(0, on); }
void CVantisCfgBitfield::setAxisType(int value) { setPartBits(static_cast<unsigned int>(value), 3, 1); }
void CVantisCfgBitfield::setDoubleType(int value) { setPartBits(static_cast<unsigned int>(value), 3, 4); }
// Product type 5 lands in bits 10 to 16 as 0x1400.
void CVantisCfgBitfield::setProductType(int value) { setPartBits(static_cast<unsigned int>(value), 7, 10); }
void CVantisCfgBitfield::setUniqueID(int value) { setPartBits(static_cast<unsigned int>(value), 14, 17); }

} // namespace Orx
