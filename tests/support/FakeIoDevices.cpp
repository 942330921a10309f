/*
 * Stands in for I/O hardware in tests: device calls are noted in the shared call journal and
 * answered from values held in memory or from fixed numbers. A test plants values through setters
 * such as setInput, which leave no journal entry, and then checks the journal or the stored state.
 * Journaled methods write their entry first and only then take the value mutex, so the journal is
 * never entered with that mutex held. None of the methods here takes the device access lock
 * itself. The factories build the same devices from property tree entries once they are
 * registered.
 */
#include "tests/support/FakeIoDevices.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IDeviceFactory.h"
#include "tests/support/FakeCoreObjects.h"

#include <iomanip>
#include <sstream>

namespace OrxTest {

// A const pointer at namespace scope is private to its source file by default. The extern
// declarations in the header give these external linkage, so that include must stay.
const char* const FakeAnalogInDeviceType = "OrxTest::CFakeAnalogInDevice";
const char* const FakeAnalogOutDeviceType = "OrxTest::CFakeAnalogOutDevice";
const char* const FakeDigitalInDeviceType = "OrxTest::CFakeDigitalInDevice";
const char* const FakeDigitalOutDeviceType = "OrxTest::CFakeDigitalOutDevice";
const char* const FakeControllerDeviceType = "OrxTest::CFakeControllerDevice";
const char* const FakeBufferedAnalogInDeviceType = "OrxTest::CFakeBufferedAnalogInDevice";
const char* const FakeMultiIoDeviceType = "OrxTest::CFakeMultiIoDevice";

void journalCall(const std::string& device, const std::string& text)
{
    CCallJournal::instance().add(device + " " + text);
}

std::string journalNumber(double value)
{
    // The stream's default of 6 digits would round 10.00005; with 10 it is written in full.
    // Trailing zeros are dropped, so 42.0 becomes "42".
    std::ostringstream text;
    text << std::setprecision(10) << value;
    return text.str();
}

namespace {

// Taking the channel as int makes an unsigned char channel 3 print as "3" and not as a character.
std::string args(int channel)
{
    return std::to_string(channel);
}

std::string args(int channel, double value)
{
    return std::to_string(channel) + " " + journalNumber(value);
}

// The second argument must really be a bool or a double to pick an overload; an int would be
// ambiguous between the two. Channel 4 with false gives "4 off".
std::string args(int channel, bool on)
{
    return std::to_string(channel) + (on ? " on" : " off");
}

// Device needs a constructor taking a name and a channel count, and must convert to
// Orx::IDeviceInterface*.
template <class Device>
class CFakeIoDeviceFactory : public Orx::IDeviceFactory
{
public:
    explicit CFakeIoDeviceFactory(const char* type) : m_type(type) {}
    std::string getTypeName() const override { return m_type; }

protected:
    // The factory keeps no pointer to the new device, so ownership passes to the caller.
    Orx::IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& entry) override
    {
        // The two-argument get does not throw: a missing "Channels" and one that cannot be
        // converted both give 8.
        return new Device(deviceNameFromProperties(entry),
                          entry.get<unsigned short>("Channels", 8));
    }

private:
    std::string m_type;
};

template <class Device> void putFactory(const char* type)
{
    // The environment is looked up on each call, so the factory lands in whichever one is current
    // at that moment.
    Orx::CEnvironment::getInstance()->getDeviceFactoryRegistry().put(
        std::make_shared<CFakeIoDeviceFactory<Device>>(type));
}

} // namespace

void registerFakeIoDeviceFactories()
{
    putFactory<CFakeAnalogInDevice>(FakeAnalogInDeviceType);
    putFactory<CFakeAnalogOutDevice>(FakeAnalogOutDeviceType);
    putFactory<CFakeDigitalInDevice>(FakeDigitalInDeviceType);
    putFactory<CFakeDigitalOutDevice>(FakeDigitalOutDeviceType);
    putFactory<CFakeControllerDevice>(FakeControllerDeviceType);
    putFactory<CFakeBufferedAnalogInDevice>(FakeBufferedAnalogInDeviceType);
    putFactory<CFakeMultiIoDevice>(FakeMultiIoDeviceType);
}

// --- analog in ---------------------------------------------------------------

CFakeAnalogInDevice::CFakeAnalogInDevice(const std::string& name, unsigned short channels)
    : CFakeLockingDevice(name), Orx::IAnalogInInterface(name), m_channels(channels)
{
}

double CFakeAnalogInDevice::readInput(unsigned char channel)
{
    journalCall(getName(), "readInput " + args(channel));
    std::lock_guard<std::mutex> lock(m_mutex);
    // operator[] inserts 0.0 for a channel that was never set. Reading can therefore change the
    // map and needs the mutex as much as writing does.
    return m_inputs[channel];
}

unsigned int CFakeAnalogInDevice::readStatus(unsigned char channel)
{
    journalCall(getName(), "readStatus " + args(channel));
    // The status encodes the channel, so a test can tell which one was asked: channel 3 gives
    // 0x13.
    return 0x10u + channel;
}

void CFakeAnalogInDevice::startCalibration(unsigned char channel)
{
    journalCall(getName(), "startCalibration " + args(channel));
}

void CFakeAnalogInDevice::setInput(unsigned char channel, double value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputs[channel] = value;
}

// --- analog out --------------------------------------------------------------

CFakeAnalogOutDevice::CFakeAnalogOutDevice(const std::string& name, unsigned short channels)
    : CFakeLockingDevice(name), Orx::IAnalogOutInterface(name), m_channels(channels)
{
}

void CFakeAnalogOutDevice::writeOutput(unsigned int channel, double raw)
{
    journalCall(getName(), "writeOutput " + args(static_cast<int>(channel), raw));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the value changes here. The on state is kept apart, so writing to a channel that is off
    // leaves it off.
    m_outputs[channel] = raw;
}

void CFakeAnalogOutDevice::writeOn(unsigned int channel, bool on)
{
    journalCall(getName(), "writeOn " + args(static_cast<int>(channel), on));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_on[channel] = on;
}

bool CFakeAnalogOutDevice::isOn(unsigned int channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_on.find(channel);
    // A channel without an entry counts as on, until writeOn or setOutput says otherwise. Looking
    // it up with operator[] would insert false and so switch the channel off just by asking.
    return it == m_on.end() || it->second;
}

double CFakeAnalogOutDevice::readOutput(unsigned int channel)
{
    // Gives the same value as output() and, unlike the analog input's readInput, leaves no journal
    // entry.
    return output(channel);
}

double CFakeAnalogOutDevice::output(unsigned int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_outputs.find(channel);
    return it == m_outputs.end() ? 0.0 : it->second;
}

// Presets value and on state together under one lock, without the journal entries that writeOutput
// and writeOn would leave.
void CFakeAnalogOutDevice::setOutput(unsigned int channel, double raw, bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputs[channel] = raw;
    m_on[channel] = on;
}

// --- digital in --------------------------------------------------------------

CFakeDigitalInDevice::CFakeDigitalInDevice(const std::string& name, unsigned short channels)
    : CFakeLockingDevice(name), Orx::IDigitalInInterface(name), m_channels(channels)
{
}

bool CFakeDigitalInDevice::isOn(unsigned char channel) const
{
    // The range check comes first because shifting a 32-bit value by 32 or more is undefined. With
    // inputs 5 (binary 101), channel 2 is on, channel 1 is off and channel 40 reads as off.
    return channel < 32 && ((m_inputs.load() >> channel) & 1u) != 0;
}

std::uint32_t CFakeDigitalInDevice::getInputs() const
{
    return m_inputs;
}

void CFakeDigitalInDevice::setInput(unsigned char channel, bool on)
{
    // Channel 5 gives 32. From channel 32 up the bit is 0, so both branches below leave the inputs
    // as they are.
    const std::uint32_t bit = channel < 32 ? (1u << channel) : 0u;
    // The compound assignments on the atomic are single read-modify-write steps, so setting one
    // channel cannot lose a simultaneous change to another.
    if (on)
        m_inputs |= bit;
    else
        m_inputs &= ~bit;
}

// --- digital out -------------------------------------------------------------

CFakeDigitalOutDevice::CFakeDigitalOutDevice(const std::string& name, unsigned short channels)
    : CFakeLockingDevice(name), Orx::IDigitalOutInterface(name), m_channels(channels)
{
}

void CFakeDigitalOutDevice::writeOutput(unsigned char channel, bool on)
{
    journalCall(getName(), "writeOutput " + args(channel, on));
    const std::uint32_t bit = channel < 32 ? (1u << channel) : 0u;
    if (on)
        m_outputs |= bit;
    else
        m_outputs &= ~bit;
    // Counted before m_writes, so a thread that has seen the total reach n also sees the locked
    // counts of those n writes.
    if (isLockedByThisThread())
        ++m_lockedWrites;
    ++m_writes;
}

// Changes only the channels whose mask bit is set. Outputs 12 (1100) with mask 6 (0110) and values
// 3 (0011) become 10 (1010): bit 0 of values is ignored because the mask leaves it out. The
// journal shows both numbers in decimal, "writeOutputs 6 3", and neither write counter moves.
void CFakeDigitalOutDevice::writeOutputs(std::uint32_t mask, std::uint32_t values)
{
    journalCall(getName(), "writeOutputs " + std::to_string(mask) + " " + std::to_string(values));
    m_outputs = (m_outputs.load() & ~mask) | (values & mask);
}

std::uint32_t CFakeDigitalOutDevice::readOutputs()
{
    return m_outputs;
}

bool CFakeDigitalOutDevice::isOn(unsigned char channel) const
{
    return channel < 32 && ((m_outputs.load() >> channel) & 1u) != 0;
}

// --- controller --------------------------------------------------------------

CFakeControllerDevice::CFakeControllerDevice(const std::string& name, unsigned short channels)
    : CFakeLockingDevice(name), Orx::IControllerInterface(name), m_channels(channels)
{
}

// The set point is only remembered for readSetpoint. No control is simulated, so the actual value
// does not follow it.
void CFakeControllerDevice::writeSetPoint(unsigned char channel, double raw)
{
    journalCall(getName(), "writeSetPoint " + args(channel, raw));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_setPoints[channel] = raw;
}

// Leaves nothing but the journal entry; readControlValue keeps returning its fixed number.
void CFakeControllerDevice::writeManualControlValue(unsigned char channel, double value)
{
    journalCall(getName(), "writeManualControlValue " + args(channel, value));
}

double CFakeControllerDevice::readSetpoint(unsigned char channel)
{
    journalCall(getName(), "readSetpoint " + args(channel));
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_setPoints[channel];
}

// Returns what setActualValue planted, or 0 for a channel it has not touched.
double CFakeControllerDevice::readActualValue(unsigned char channel)
{
    journalCall(getName(), "readActualValue " + args(channel));
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_actualValues[channel];
}

double CFakeControllerDevice::readControlValue(unsigned char channel)
{
    journalCall(getName(), "readControlValue " + args(channel));
    // The same for every channel, whatever set point or manual value was written.
    return 42.0;
}

unsigned int CFakeControllerDevice::readStatus(unsigned char channel)
{
    journalCall(getName(), "readStatus " + args(channel));
    return 7;
}

void CFakeControllerDevice::startCalibration(unsigned char channel)
{
    journalCall(getName(), "startCalibration " + args(channel));
}

void CFakeControllerDevice::enableControlLoop(unsigned char channel, bool enable)
{
    journalCall(getName(), "enableControlLoop " + args(channel, enable));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enabled[channel] = enable;
}

// Does not touch m_enabled, so isControlLoopEnabled answers the same before and after.
void CFakeControllerDevice::setManualMode(unsigned char channel, bool manual)
{
    journalCall(getName(), "setManualMode " + args(channel, manual));
}

bool CFakeControllerDevice::isControlLoopEnabled(unsigned char channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A channel never enabled reads as false, the opposite default to the analog output's isOn.
    return m_enabled[channel];
}

void CFakeControllerDevice::setActualValue(unsigned char channel, double raw)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_actualValues[channel] = raw;
}

// --- buffered analog in ------------------------------------------------------

CFakeBufferedAnalogInDevice::CFakeBufferedAnalogInDevice(const std::string& name,
                                                         unsigned short channels)
    : CFakeLockingDevice(name), Orx::IBufferedAnalogInInterface(name), m_channels(channels)
{
}

double CFakeBufferedAnalogInDevice::readInput(unsigned char channel)
{
    journalCall(getName(), "readInput " + args(channel));
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputs[channel];
}

void CFakeBufferedAnalogInDevice::setBuffer(std::shared_ptr<Orx::ISampleBufferInterface> buffer,
                                            unsigned char channel)
{
    journalCall(getName(), "setBuffer " + args(channel));
    std::lock_guard<std::mutex> lock(m_mutex);
    // An earlier buffer for the channel is released here, with m_mutex held. If this was its last
    // owner, its destructor runs under the lock and must not call back into this device's locking
    // methods, as std::mutex is not recursive.
    m_buffers[channel] = std::move(buffer);
}

// Returns a shared owner, so the buffer stays alive for the caller even if setBuffer replaces it
// meanwhile. A channel without a buffer gives null.
std::shared_ptr<Orx::ISampleBufferInterface>
CFakeBufferedAnalogInDevice::buffer(unsigned char channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_buffers.find(channel);
    return it == m_buffers.end() ? nullptr : it->second;
}

void CFakeBufferedAnalogInDevice::setInputScaling(unsigned char channel,
                                                  Orx::IScalingInterface* scaling)
{
    journalCall(getName(), "setInputScaling " + args(channel));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scalings[channel] = scaling;
}

// The range is journaled but not stored, so it does not limit what readInput returns. Channel 2
// with 0 to 10 gives "setChannelRange 2 0 10".
void CFakeBufferedAnalogInDevice::setChannelRange(unsigned char channel,
                                                  Orx::CValueRange<double> range)
{
    journalCall(getName(), "setChannelRange " + args(channel) + " " + journalNumber(range.lower())
                               + " " + journalNumber(range.upper()));
}

void CFakeBufferedAnalogInDevice::setSampleRate_Hz(double rate)
{
    // Only sampleRate_Hz reports this; it does not start or pace any sampling.
    m_rate = rate;
}

void CFakeBufferedAnalogInDevice::setInput(unsigned char channel, double value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputs[channel] = value;
}

Orx::IScalingInterface* CFakeBufferedAnalogInDevice::inputScaling(unsigned char channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_scalings.find(channel);
    // Null can mean that no scaling was set or that null was set; the journal tells the two apart.
    return it == m_scalings.end() ? nullptr : it->second;
}

// --- multi-I/O ---------------------------------------------------------------

CFakeMultiIoDevice::CFakeMultiIoDevice(const std::string& name, unsigned short channels)
    : Orx::IMultiIoInterface(name),
      m_analogIn(new CFakeAnalogInDevice(name + ".AI", channels)),
      m_analogOut(new CFakeAnalogOutDevice(name + ".AO", channels)),
      m_digitalIn(new CFakeDigitalInDevice(name + ".DI", channels)),
      m_digitalOut(new CFakeDigitalOutDevice(name + ".DO", channels))
{
}

CFakeMultiIoDevice::~CFakeMultiIoDevice() = default;

void CFakeMultiIoDevice::connectToDevice()
{
    // Only the device as a whole is journaled; the connectToDevice of its four parts is not
    // called.
    journalCall(getName(), "connectToDevice");
}

} // namespace OrxTest
