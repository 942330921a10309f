// The digital functionalities of a CiA 401 node: inputs and outputs in
// objects of 8, 16 or 32 lines. A channel is one object entry, a group of
// lines; single lines are bits of the value. Every digital object is
// addressed as (low byte of its 8-bit index) OR the base of the granularity
// in use: 6000h/6100h/6120h for inputs, 6200h/6300h/6320h for outputs.
#pragma once

#include "parlo/profiles/ds401/DS401Functionality.h"

namespace Zub {

class CDS401DigIOFunctionalityPrivate;

class PARLO_EXPORT CDS401DigIOFunctionality : public CDS401Functionality
{
public:
    // The lines as given, granularity 8 bits until a derived class applies
    // its own.
    CDS401DigIOFunctionality(CLogicalDevice* device, unsigned char supportedGranularities,
                             eDigIoGranularity granularity, unsigned short lines, eDS401FunctionalityId id);
    // 8 bits only, no lines.
    CDS401DigIOFunctionality(CLogicalDevice* device, eDS401FunctionalityId id);
    ~CDS401DigIOFunctionality() override;

    int init() override;
    // -202 (nothing changed) for a granularity outside the supported set,
    // -202 for 1 bit, else 0.
    virtual int setAccessGranularity(eDigIoGranularity granularity) = 0;
    virtual unsigned short getNoOfIoLines() const;

    // The lines rounded up to whole objects of the granularity.
    unsigned char getNoOfChannels() const;
    eDigIoGranularity getAccessGranularity() const;
    bool isGranularitySupported(eDigIoGranularity granularity) const;
    unsigned short baseIndex() const;

protected:
    explicit CDS401DigIOFunctionality(std::unique_ptr<CDS401DigIOFunctionalityPrivate> d);
    CDS401DigIOFunctionalityPrivate* d_func() const;

    // Sub 0 of the 8-, 16- and 32-bit objects on the pre-operational
    // time-out, up to the first answer other than -1036; on success the
    // granularity of that object and candidate x count x 4 lines. -1036 when
    // none exists.
    int probeLines(const unsigned short (&objects)[3]);
    // The rule of setAccessGranularity with the bases of 8, 16, 32 bits.
    int applyGranularity(eDigIoGranularity granularity, const unsigned short (&bases)[3]);
    // Logs "Channel <= NoOfChannels" above the count; -513 at or above it.
    int checkChannel(unsigned char channel) const;
    // The channel check, then the object size of the granularity: -202 for
    // 1-bit access (logged when logOneBit), 0 with size 0 for a granularity
    // without objects, -22 without a logical device.
    int prepareAccess(unsigned char channel, bool logOneBit, unsigned char& size) const;
    unsigned short objectIndex(unsigned short object8) const;
    // 1, 2 or 4 for the granularities of 8, 16, 32 bits, else 0.
    unsigned char objectSize() const;
};

class PARLO_EXPORT CDS401DigInFunctionality : public CDS401DigIOFunctionality
{
public:
    // Any of 8, 16, 32 bits (init picks the one the node has), 8 bits and
    // 6000h until then.
    explicit CDS401DigInFunctionality(CLogicalDevice* device);
    CDS401DigInFunctionality(CLogicalDevice* device, unsigned char supportedGranularities,
                             eDigIoGranularity granularity, unsigned short lines);
    ~CDS401DigInFunctionality() override;

    // Probes 6000h, 6100h, 6120h.
    int init() override;
    int setAccessGranularity(eDigIoGranularity granularity) override;
    // 6000h: the channel's group of lines.
    virtual int readInput(unsigned char channel, unsigned int& value);
    virtual void handleInputChange(unsigned short index, unsigned char subIndex);

protected:
    // From the image while mapped and operational, else by SDO; the value
    // is stored also when the read failed. -513 beyond the channels, -202
    // for 1-bit access.
    virtual int readDigInObjDicEntry(unsigned short object8, unsigned char channel, unsigned int& value);
};

class PARLO_EXPORT CDS401DigOutFunctionality : public CDS401DigIOFunctionality
{
public:
    explicit CDS401DigOutFunctionality(CLogicalDevice* device);
    CDS401DigOutFunctionality(CLogicalDevice* device, unsigned char supportedGranularities,
                              eDigIoGranularity granularity, unsigned short lines);
    ~CDS401DigOutFunctionality() override;

    // Probes 6200h, 6300h, 6320h.
    int init() override;
    int setAccessGranularity(eDigIoGranularity granularity) override;
    virtual int writeOutput(unsigned char channel, unsigned int value);
    // The output object by SDO (outputs are no input data of the image).
    virtual int readOutput(unsigned char channel, unsigned int& value);
    virtual int writePolarity(unsigned char channel, unsigned int value);
    virtual int writeErrMode(unsigned char channel, unsigned int value);
    virtual int writeErrOutput(unsigned char channel, unsigned int value);
    virtual int writeFilterMask(unsigned char channel, unsigned int value);

protected:
    // Sent at once while mapped and operational, else by SDO. -513 beyond
    // the channels, -202 for 1-bit access.
    virtual int writeDigOutObjDicEntry(unsigned short object8, unsigned char channel, unsigned int value);
};

} // namespace Zub
