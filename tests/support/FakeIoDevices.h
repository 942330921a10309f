// Recording fake devices for each I/O interface of the device layer. Each is
// also a device with a recursive access lock (CFakeLockingDevice) and writes
// every device call into CCallJournal as "<device name> <call> <arguments>",
// numbers with up to 10 significant digits, e.g. "AO1 writeOutput 4 10.00005".
//
// registerFakeIoDeviceFactories() puts factories for them into the current
// environment's device registry under the type names below; an entry's name
// is read as for every device, "Channels" gives the channel count (default 8).
#pragma once

#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/device/io/IBufferedAnalogInInterface.h"
#include "orlix/device/io/IControllerInterface.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/device/io/IMultiIoInterface.h"
#include "tests/support/FakeIoDevice.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace OrxTest {

// These are initialised with string literals at compile time, so static initialisers in other
// source files can already use them.
extern const char* const FakeAnalogInDeviceType;
extern const char* const FakeAnalogOutDeviceType;
extern const char* const FakeDigitalInDeviceType;
extern const char* const FakeDigitalOutDeviceType;
extern const char* const FakeControllerDeviceType;
extern const char* const FakeBufferedAnalogInDeviceType;
extern const char* const FakeMultiIoDeviceType;

// Call this once the environment under test is in place and before anything asks it to create
// devices of these types.
void registerFakeIoDeviceFactories();

// Journals "<name> <text>".
void journalCall(const std::string& device, const std::string& text);
// A number as the journal writes it.
std::string journalNumber(double value);

// Inputs come from setInput and do not change by themselves, so repeated reads of a channel give
// the same value until the test plants another.
class CFakeAnalogInDevice : public CFakeLockingDevice, public Orx::IAnalogInInterface
{
public:
    explicit CFakeAnalogInDevice(const std::string& name, unsigned short channels = 8);
    unsigned short getNoOfChannels() const override { return m_channels; }
    Orx::IDeviceInterface* device() override { return this; }
    double readInput(unsigned char channel) override;
    unsigned int readStatus(unsigned char channel) override;
    void startCalibration(unsigned char channel) override;

    // Takes effect at the next readInput of the channel. It may be called from another thread than
    // the reader.
    void setInput(unsigned char channel, double value);

private:
    // Only reported through getNoOfChannels; the methods do not compare their channel argument
    // with it. The same holds for the other fakes below.
    unsigned short m_channels;
    // Guards the map only and is separate from the access lock. A test can therefore plant a value
    // while another thread holds the device locked.
    mutable std::mutex m_mutex;
    std::map<unsigned char, double> m_inputs;
};

// Keeps the raw value and the on state of a channel independently: switching a channel off and on
// again brings back the value it had.
class CFakeAnalogOutDevice : public CFakeLockingDevice, public Orx::IAnalogOutInterface
{
public:
    explicit CFakeAnalogOutDevice(const std::string& name, unsigned short channels = 8);
    unsigned short getNoOfChannels() const override { return m_channels; }
    Orx::IDeviceInterface* device() override { return this; }
    void writeOutput(unsigned int channel, double raw) override;
    void writeOn(unsigned int channel, bool on) override;
    bool isOn(unsigned int channel) override;
    double readOutput(unsigned int channel) override;

    // The last raw value written, 0 before any.
    double output(unsigned int channel) const;
    // Sets what the readers see without a journal entry, so a later check finds only the calls
    // made by the code under test.
    void setOutput(unsigned int channel, double raw, bool on);

private:
    unsigned short m_channels;
    mutable std::mutex m_mutex;
    // A missing entry reads as 0.0.
    std::map<unsigned int, double> m_outputs;
    // A missing entry means on, so only channels that were switched explicitly have one.
    std::map<unsigned int, bool> m_on;
};

// Holds its inputs as one word with channel n in bit n, which limits it to channels 0 to 31
// whatever channel count it was given.
class CFakeDigitalInDevice : public CFakeLockingDevice, public Orx::IDigitalInInterface
{
public:
    explicit CFakeDigitalInDevice(const std::string& name, unsigned short channels = 8);
    unsigned short getNoOfChannels() const override { return m_channels; }
    Orx::IDeviceInterface* device() override { return this; }
    bool isOn(unsigned char channel) const override;
    // Returns all channels from one atomic load, so the bits belong to the same moment. Separate
    // isOn calls may see changes in between.
    std::uint32_t getInputs() const override;

    void setInput(unsigned char channel, bool on);

private:
    unsigned short m_channels;
    // The whole state fits in one atomic, so this class needs no mutex.
    std::atomic<std::uint32_t> m_inputs{0};
};

// Besides the output word it counts single-channel writes and how many of them were made under the
// access lock. That lets a test check that a caller locks the device before it writes.
class CFakeDigitalOutDevice : public CFakeLockingDevice, public Orx::IDigitalOutInterface
{
public:
    explicit CFakeDigitalOutDevice(const std::string& name, unsigned short channels = 8);
    unsigned short getNoOfChannels() const override { return m_channels; }
    Orx::IDeviceInterface* device() override { return this; }
    void writeOutput(unsigned char channel, bool on) override;
    // Sets several channels at once and leaves those outside the mask alone. It does not count as
    // a write in writeCount.
    void writeOutputs(std::uint32_t mask, std::uint32_t values) override;
    std::uint32_t readOutputs() override;
    bool isOn(unsigned char channel) const override;

    // Number of writeOutput calls so far, to watch a PWM toggle.
    int writeCount() const { return m_writes; }
    // Of those, the ones made while the writing thread held the access lock.
    int lockedWriteCount() const { return m_lockedWrites; }

private:
    unsigned short m_channels;
    std::atomic<std::uint32_t> m_outputs{0};
    std::atomic<int> m_writes{0};
    // Never ahead of the calls begun, but it can be one ahead of m_writes for a moment, as it is
    // raised first.
    std::atomic<int> m_lockedWrites{0};
};

// Remembers set points and loop switches, takes actual values from the test and answers the rest
// with constants. Manual values, manual mode and calibration show up in the journal alone.
class CFakeControllerDevice : public CFakeLockingDevice, public Orx::IControllerInterface
{
public:
    explicit CFakeControllerDevice(const std::string& name, unsigned short channels = 8);
    unsigned short getNoOfChannels() const override { return m_channels; }
    Orx::IDeviceInterface* device() override { return this; }
    void writeSetPoint(unsigned char channel, double raw) override;
    void writeManualControlValue(unsigned char channel, double value) override;
    double readSetpoint(unsigned char channel) override;
    double readActualValue(unsigned char channel) override;
    double readControlValue(unsigned char channel) override;
    unsigned int readStatus(unsigned char channel) override;
    void startCalibration(unsigned char channel) override;
    void enableControlLoop(unsigned char channel, bool enable) override;
    void setManualMode(unsigned char channel, bool manual) override;
    bool isControlLoopEnabled(unsigned char channel) override;

    // The only source of actual values, given in raw units like those readActualValue returns.
    void setActualValue(unsigned char channel, double raw);

private:
    unsigned short m_channels;
    mutable std::mutex m_mutex;
    std::map<unsigned char, double> m_setPoints;
    std::map<unsigned char, double> m_actualValues;
    // Written by enableControlLoop; a channel that was never switched counts as disabled.
    std::map<unsigned char, bool> m_enabled;
};

// Hands out the buffers and scalings it was given but never fills or applies them. A test that
// needs samples must put them into the buffer itself; readInput returns the planted value
// unscaled.
class CFakeBufferedAnalogInDevice : public CFakeLockingDevice, public Orx::IBufferedAnalogInInterface
{
public:
    explicit CFakeBufferedAnalogInDevice(const std::string& name, unsigned short channels = 8);
    unsigned short getNoOfChannels() const override { return m_channels; }
    Orx::IDeviceInterface* device() override { return this; }
    double readInput(unsigned char channel) override;
    void setBuffer(std::shared_ptr<Orx::ISampleBufferInterface> buffer,
                   unsigned char channel) override;
    std::shared_ptr<Orx::ISampleBufferInterface> buffer(unsigned char channel) const override;
    // Fixed, and not derived from the buffers that were set.
    long samplesPerChannel() const override { return 4; }
    // Returns a reference to a member, so it is valid only as long as the device. No method
    // changes the stamp, which stays at the clock's epoch.
    const std::chrono::system_clock::time_point& timeStamp() const override { return m_stamp; }
    // Journals "setInputScaling <channel> <address or null>"; keeps the pointer.
    void setInputScaling(unsigned char channel, Orx::IScalingInterface* scaling) override;
    void setChannelRange(unsigned char channel, Orx::CValueRange<double> range) override;
    const Orx::CBufferedAnalogInDeviceFlags& flags() const override { return m_flags; }
    void setSampleRate_Hz(double rate) override;
    double sampleRate_Hz() const override { return m_rate; }
    // Constant limits for callers to query; setSampleRate_Hz does not consult them.
    Orx::CValueRange<double> sampleRateRange_Hz() const override { return {1.0, 1000.0}; }

    void setInput(unsigned char channel, double value);
    Orx::IScalingInterface* inputScaling(unsigned char channel) const;

private:
    unsigned short m_channels;
    mutable std::mutex m_mutex;
    std::map<unsigned char, double> m_inputs;
    // Not owned: the device never deletes a scaling, and whoever uses inputScaling must know that
    // the object still exists.
    std::map<unsigned char, Orx::IScalingInterface*> m_scalings;
    // Shared with the caller, so a buffer lives at least until it is replaced or the device is
    // destroyed.
    std::map<unsigned char, std::shared_ptr<Orx::ISampleBufferInterface>> m_buffers;
    std::chrono::system_clock::time_point m_stamp{};
    Orx::CBufferedAnalogInDeviceFlags m_flags;
    // The rate reported until setSampleRate_Hz is called.
    double m_rate = 10.0;
};

// Its four parts are fake devices of their own, named "<name>.AI", ".AO",
// ".DI" and ".DO".
class CFakeMultiIoDevice : public Orx::IMultiIoInterface
{
public:
    // Passes the same channel count to all four parts. A device "M" with 4 channels gets "M.AI" to
    // "M.DO" with 4 each, and the parts journal under those names.
    explicit CFakeMultiIoDevice(const std::string& name, unsigned short channels = 8);
    ~CFakeMultiIoDevice() override;

    // Locks this device only. The parts have access locks of their own, so a write to the digital
    // output under this lock alone does not raise its lockedWriteCount.
    void lockDeviceAccess() const override { m_lock.lock(); }
    void unlockDeviceAccess() const override { m_lock.unlock(); }
    void connectToDevice() override;
    uint32_t readLastDevErr() override { return 0; }
    std::string getDevErrMsg(uint32_t) const override { return std::string(); }
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override { return nullptr; }

    // The four accessors return the same part on each call and keep ownership here. The pointers
    // are valid until this device is destroyed and must not be deleted.
    Orx::IAnalogInInterface* AnalogIn() override { return m_analogIn.get(); }
    Orx::IAnalogOutInterface* AnalogOut() override { return m_analogOut.get(); }
    Orx::IDigitalInInterface* DigIn() override { return m_digitalIn.get(); }
    Orx::IDigitalOutInterface* DigOut() override { return m_digitalOut.get(); }

private:
    // Mutable because the interface declares locking as const.
    mutable Zub::CMutex m_lock;
    std::unique_ptr<CFakeAnalogInDevice> m_analogIn;
    std::unique_ptr<CFakeAnalogOutDevice> m_analogOut;
    std::unique_ptr<CFakeDigitalInDevice> m_digitalIn;
    std::unique_ptr<CFakeDigitalOutDevice> m_digitalOut;
};

} // namespace OrxTest
