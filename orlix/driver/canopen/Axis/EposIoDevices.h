// The I/O of a maxon EPOS drive as three named I/O devices of its axis:
// "<axis>DigitalIn" (16 channels, 2071h sub 1), "<axis>DigitalOut"
// (16 channels, 2078h sub 1, changed through a shadow of the output word)
// and "<axis>AnalogIn" (2 channels, 207Ch, raw values). Input changes come
// from the drive's process data on the stack's event thread and become
// channel events.
#pragma once

#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "zub/EventListener.h"

#include <cstdint>
#include <mutex>

namespace Zub {
namespace Epos {
class CEposIo;
}
} // namespace Zub

namespace Orx {

class CAxisCANopenDS402;

class ORLIX_CANOPEN_EXPORT CEposDigitalIn : public IDigitalInInterface, public Zub::IEventListener
{
public:
    static constexpr unsigned short CHANNELS = 16;

    CEposDigitalIn(CAxisCANopenDS402* axis, Zub::Epos::CEposIo* io);
    ~CEposDigitalIn() override;

    // Channels 16 and above read as off.
    bool isOn(unsigned char channel) const override;
    std::uint32_t getInputs() const override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    // On the stack's event thread: channel events for the changed bits. A
    // failed read is logged on the device logger, never thrown there.
    void deviceEvent(int code) override;

private:
    CAxisCANopenDS402* m_axis;
    Zub::Epos::CEposIo* m_io;
    // Only deviceEvent uses it.
    std::uint32_t m_lastInputs = 0;
};

class ORLIX_CANOPEN_EXPORT CEposDigitalOut : public IDigitalOutInterface
{
public:
    static constexpr unsigned short CHANNELS = 16;

    CEposDigitalOut(CAxisCANopenDS402* axis, Zub::Epos::CEposIo* io);
    ~CEposDigitalOut() override;

    // A channel of 16 or more throws std::range_error.
    void writeOutput(unsigned char channel, bool on) override;
    // values OR (shadow AND NOT mask), under the device lock.
    void writeOutputs(std::uint32_t mask, std::uint32_t values) override;
    std::uint32_t readOutputs() override;
    bool isOn(unsigned char channel) const override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

    void initializeShadowRegister();

private:
    CAxisCANopenDS402* m_axis;
    Zub::Epos::CEposIo* m_io;
    // Under the device-access lock.
    std::uint16_t m_shadow = 0;
    bool m_shadowValid = false;
};

class ORLIX_CANOPEN_EXPORT CEposAnalogIn : public IAnalogInInterface, public Zub::IEventListener
{
public:
    static constexpr unsigned short CHANNELS = 2;

    CEposAnalogIn(CAxisCANopenDS402* axis, Zub::Epos::CEposIo* io);
    ~CEposAnalogIn() override;

    // The raw value; a channel of 2 or more throws std::range_error.
    double readInput(unsigned char channel) override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    // On the stack's event thread: event 1 on the channel in bits 8-15.
    void deviceEvent(int code) override;
    // The object of a channel: 207Ch, sub-index channel + 1.
    static void channelObjDicIndex(unsigned char channel, unsigned short& index, unsigned char& subIndex);

private:
    CAxisCANopenDS402* m_axis;
    Zub::Epos::CEposIo* m_io;
};

} // namespace Orx
