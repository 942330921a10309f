// The inputs and outputs of a CiA 434 pump as I/O devices named after the
// pump: two analog inputs (2046h), three digital inputs (2044h) and three
// digital outputs (2045h) of the profile's I/O object. The pump makes them
// and registers the inputs as listeners of the I/O object at connect.
#pragma once

#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/canopen/AnalogIn/CANopenAnalogIn.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "zub/EventListener.h"

#include <cstdint>
#include <memory>

namespace Orx {

class CDS434SyringePump;
class CDS434PumpIoPrivate;

// "<pump>AnalogIn": raw signed 16-bit values.
class ORLIX_CANOPEN_EXPORT CDS434PumpAnalogIn : public IAnalogInInterface,
                                               public Zub::IEventListener,
                                               public ICANopenAnalogIn
{
public:
    explicit CDS434PumpAnalogIn(CDS434SyringePump* pump);
    ~CDS434PumpAnalogIn() override;

    // Channels 0 and 1; others: std::range_error.
    double readInput(unsigned char channel) override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    // 2046h, sub-index channel + 1.
    Zub::CObjDicIndex channelObjDicIndex(unsigned char channel) override;
    // From the stack's event thread: n x 256 + 1 for input n.
    void deviceEvent(int id) override;

private:
    std::unique_ptr<CDS434PumpIoPrivate> d;
};

// "<pump>DigitalIn": bit n of the input word is channel n.
class ORLIX_CANOPEN_EXPORT CDS434PumpDigitalIn : public IDigitalInInterface, public Zub::IEventListener
{
public:
    explicit CDS434PumpDigitalIn(CDS434SyringePump* pump);
    ~CDS434PumpDigitalIn() override;

    // Bit (channel mod 32) of the input word.
    bool isOn(unsigned char channel) const override;
    std::uint32_t getInputs() const override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    // From the stack's event thread: events (code id) for the channels whose
    // input changed since the last word; a failed read emits nothing and
    // keeps the last word.
    void deviceEvent(int id) override;

private:
    std::unique_ptr<CDS434PumpIoPrivate> d;
    // Written on the event thread only.
    std::uint32_t m_lastInputs = 0;
};

// "<pump>DigitalOut": outputs through a shadow register of the output word.
class ORLIX_CANOPEN_EXPORT CDS434PumpDigitalOut : public IDigitalOutInterface
{
public:
    explicit CDS434PumpDigitalOut(CDS434SyringePump* pump);
    ~CDS434PumpDigitalOut() override;

    // Channels 0 to 2; others: std::range_error.
    void writeOutput(unsigned char channel, bool on) override;
    // Under the pump's device lock; bits of values outside mask are set too.
    void writeOutputs(std::uint32_t mask, std::uint32_t values) override;
    std::uint32_t readOutputs() override;
    bool isOn(unsigned char channel) const override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

private:
    std::uint32_t initializedShadowRegister() const;

    std::unique_ptr<CDS434PumpIoPrivate> d;
    // Guarded by the pump's device lock.
    mutable std::uint32_t m_shadowRegister = 0;
    mutable bool m_shadowValid = false;
};

} // namespace Orx
