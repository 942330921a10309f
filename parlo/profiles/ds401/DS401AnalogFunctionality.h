// The analog functionalities of a CiA 401 node: inputs (6400h-6402h) and
// outputs (6410h-6412h) of 8, 16 or 32 bits. init finds the channel count by
// probing the three widths; the width used is the one given at construction.
#pragma once

#include "parlo/profiles/ds401/DS401Functionality.h"

namespace Zub {

class CDS401AnalogIOFunctionalityPrivate;

class PARLO_EXPORT CDS401AnalogIOFunctionality : public CDS401Functionality
{
public:
    CDS401AnalogIOFunctionality(CLogicalDevice* device, eAnalogIoAccessType accessType, unsigned char channels,
                                eDS401FunctionalityId id);
    // 16-bit objects, no channels yet.
    CDS401AnalogIOFunctionality(CLogicalDevice* device, eDS401FunctionalityId id);
    ~CDS401AnalogIOFunctionality() override;

    int init() override;

    eAnalogIoAccessType accessType() const;
    unsigned char getNoOfChannels() const;

protected:
    explicit CDS401AnalogIOFunctionality(std::unique_ptr<CDS401AnalogIOFunctionalityPrivate> d);
    CDS401AnalogIOFunctionalityPrivate* d_func() const;
    void setNoOfChannels(unsigned char channels);
    // Sub 0 of base, base + 1, base + 2 on the pre-operational time-out, up
    // to the first answer other than -1036; the count is that answer's byte
    // (0 for a failed read). -1036 when none of them exists.
    int probeChannels(unsigned short base);
    // Logs the assertion for a channel above the count; -513 for one at or
    // above it, else 0.
    int checkChannel(unsigned char channel, const char* assertion) const;
    // 1, 2 or 4 for access types 0 to 2, else 0.
    unsigned char valueSize() const;
    // The channel check, then the value size of the access type: -202 for
    // access type 3 (logged), otherTypeError for other unknown types, -22
    // without a logical device.
    int prepareAccess(unsigned char channel, int otherTypeError, unsigned char& size) const;
};

class PARLO_EXPORT CDS401AnalogInFunctionality : public CDS401AnalogIOFunctionality
{
public:
    // 16-bit objects, no channels until init.
    explicit CDS401AnalogInFunctionality(CLogicalDevice* device);
    CDS401AnalogInFunctionality(CLogicalDevice* device, eAnalogIoAccessType accessType, unsigned char channels);
    ~CDS401AnalogInFunctionality() override;

    // Probes 6400h, 6401h, 6402h.
    int init() override;
    // 6400h + access type, signed, from the image while the node is
    // operational and the value mapped, else by SDO. The value is stored
    // also when the read failed. -513 beyond the channels, -202 for access
    // type 3 or another unknown type.
    virtual int readInput(unsigned char channel, double& value);
    // Event 1 for the channel of the sub-index.
    virtual void handleInputChange(unsigned short index, unsigned char subIndex);

protected:
    explicit CDS401AnalogInFunctionality(std::unique_ptr<CDS401AnalogIOFunctionalityPrivate> d);
};

class PARLO_EXPORT CDS401AnalogOutFunctionality : public CDS401AnalogIOFunctionality
{
public:
    explicit CDS401AnalogOutFunctionality(CLogicalDevice* device);
    CDS401AnalogOutFunctionality(CLogicalDevice* device, eAnalogIoAccessType accessType, unsigned char channels);
    ~CDS401AnalogOutFunctionality() override;

    // Probes 6410h, 6411h, 6412h.
    int init() override;
    // Truncated toward zero to 32 bits; its low bytes to 6410h + access type,
    // sent at once while mapped and operational, else by SDO. -513 beyond
    // the channels, -202 for access type 3, -22 for other unknown types.
    virtual int writeOutput(unsigned char channel, double value);
    // 6410h + access type by SDO, unsigned; stored only on success. As the
    // write for channel and type; -22 for a null value.
    virtual int readOutput(unsigned char channel, double* value);

protected:
    explicit CDS401AnalogOutFunctionality(std::unique_ptr<CDS401AnalogIOFunctionalityPrivate> d);
};

} // namespace Zub
