// A named analog input that cuts one field out of its device's raw value
// before filter and scaling: a signed 32-bit ("i32") or unsigned 8-bit ("u8")
// field at a bit offset, for the Beckhoff coupler's 5- and 6-byte process
// entries. It can also take the raw value as an unsigned 16-bit number.
#pragma once

#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <cstdint>
#include <string>

namespace Orx {

class ORLIX_CANOPEN_EXPORT CBeckhoffAnalogInChannel : public CAnalogInChannel
{
public:
    enum eValueType { VALUE_TYPE_NONE = -1, VALUE_TYPE_I32 = 4, VALUE_TYPE_U8 = 5 };

    CBeckhoffAnalogInChannel(const std::string& name, IAnalogInInterface* device, unsigned short channel);
    ~CBeckhoffAnalogInChannel() override;

    // The channel keys, then "UnsignedValues", "Data.<xmlattr>.Startbit" and
    // "Data.<xmlattr>.Type" ("i32" or "u8"; other texts change nothing).
    void setProperties(const boost::property_tree::ptree& properties) override;
    double readRawDeviceInput() override;

    // The cut itself, for any raw value: no value converts undefined
    // (NaN gives 0, values beyond 64 bits saturate, 2^63 and above are the
    // unsigned 8-byte entries they come from).
    static double cutField(double raw, bool unsignedValues, int startBit, int valueType);

    bool unsignedValues() const { return m_UnsignedValues; }
    int startBit() const { return m_StartBit; }
    int valueType() const { return m_ValueType; }

private:
    bool m_UnsignedValues = false;
    std::int32_t m_StartBit = -1;
    std::int32_t m_ValueType = VALUE_TYPE_NONE;
};

class ORLIX_CANOPEN_EXPORT CBeckhoffAnalogInChannelFactory : public CAnalogInChannelFactory
{
public:
    // "Orx::CBeckhoffAnalogInChannel".
    std::string getTypeName() const override;

protected:
    CAnalogInChannel* createAnalogInChannel(const std::string& name, IAnalogInInterface* device,
                                            unsigned short channel) override;
};

} // namespace Orx
