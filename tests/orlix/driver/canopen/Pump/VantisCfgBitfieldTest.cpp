// The classic pump configuration word: both layouts, the tables and the
// setters, which write layout-2 fields only.
#include "orlix/driver/canopen/Pump/VantisCfgBitfield.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Orx::CVantisCfgBitfield;

TEST(VantisCfgBitfield, Layout1FieldsAndGearFactorOfWord0x48)
{
    // Gear type 1 (14.0625), spindle type 1 (1.0 mm per turn).
    CVantisCfgBitfield word(0x48);
    EXPECT_FALSE(word.isV2());
    EXPECT_EQ(1, word.v1_gearType());
    EXPECT_EQ(1, word.v1_spindleType());
    EXPECT_DOUBLE_EQ(14.0625, word.v1_gearRatio());
    EXPECT_DOUBLE_EQ(1.0, word.v1_spindleSlope());
    EXPECT_DOUBLE_EQ(14.0625, word.v1_gearFactor());
    EXPECT_EQ(1406250u, static_cast<unsigned>(word.v1_gearFactor() * 100000));

    // Spindle type 0 is the calibrated 0.7058835, not 12/17.
    CVantisCfgBitfield spindle0(0x08);
    EXPECT_DOUBLE_EQ(14.0625 / 0.7058835, spindle0.v1_gearFactor());
    EXPECT_NE(14.0625 / (12.0 / 17.0), spindle0.v1_gearFactor());
}

TEST(VantisCfgBitfield, Layout1AccessorsPickTheirBits)
{
    // encoder 5, axis 6 (bits 11-13), double 3 (17-19), valve type 7
    // (20-22), product bit 23, valve bit 9.
    const unsigned int value = 5u | (1u << 9) | (6u << 11) | (3u << 17) | (7u << 20) | (1u << 23);
    CVantisCfgBitfield word(value);
    EXPECT_EQ(5, word.v1_encoderType());
    EXPECT_TRUE(word.v1_hasValve());
    EXPECT_EQ(6, word.v1_axisType());
    EXPECT_EQ(3, word.v1_doubleType());
    EXPECT_EQ(7, word.v1_valveType());
    EXPECT_EQ(1, word.v1_productType());
    // The layout-independent accessors follow bit 31.
    EXPECT_EQ(6, word.axisType());
    EXPECT_EQ(3, word.doubleType());
    EXPECT_TRUE(word.hasValve());
    EXPECT_EQ(7, word.valveType());
    EXPECT_EQ(1, word.productType());
}

TEST(VantisCfgBitfield, EmptyTableEntriesGiveNoUsableGear)
{
    EXPECT_EQ(0.0, CVantisCfgBitfield(5u << 3 | 1u << 6).v1_gearFactor());
    EXPECT_FALSE(std::isfinite(CVantisCfgBitfield(1u << 3 | 5u << 6).v1_gearFactor()));
}

TEST(VantisCfgBitfield, Layout2FieldsAndSetters)
{
    CVantisCfgBitfield word;
    word.setV2(true);
    word.setValveInstalled(true);
    word.setAxisType(5);
    word.setDoubleType(6);
    word.setProductType(0x55);
    word.setUniqueID(0x2ABC);
    EXPECT_TRUE(word.isV2());
    EXPECT_TRUE(word.v2_hasValve());
    EXPECT_EQ(5, word.v2_axisType());
    EXPECT_EQ(6, word.v2_doubleType());
    EXPECT_EQ(0x55, word.v2_productType());
    EXPECT_EQ(0x2ABC, word.v2_uniqueID());
    EXPECT_EQ(0x55, word.productType());
    EXPECT_EQ(5, word.axisType());

    // Arguments are masked to the field width and leave neighbours alone.
    word.setAxisType(0xF);
    EXPECT_EQ(7, word.v2_axisType());
    EXPECT_EQ(6, word.v2_doubleType());
    word.setProductType(0xFF);
    EXPECT_EQ(0x7F, word.v2_productType());
    EXPECT_EQ(0x2ABC, word.v2_uniqueID());
    word.setUniqueID(0xFFFF);
    EXPECT_EQ(0x3FFF, word.v2_uniqueID());
    EXPECT_TRUE(word.isV2());
    word.setValveInstalled(false);
    EXPECT_FALSE(word.hasValve());
}

TEST(VantisCfgBitfield, SettersWriteLayout2PositionsWhateverBit31Holds)
{
    CVantisCfgBitfield word(0x48);
    word.setProductType(3);
    EXPECT_FALSE(word.isV2());
    EXPECT_EQ(3u << 10 | 0x48u, static_cast<unsigned int>(word));
    // Read as layout 1 the product type is still bit 23.
    EXPECT_EQ(0, word.productType());
    CVantisCfgBitfield copy = word;
    EXPECT_EQ(static_cast<unsigned int>(word), static_cast<unsigned int>(copy));
}

} // namespace
