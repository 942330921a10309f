/*
 * Implements buses, devices and channels that do no real I/O but append a line to one process-wide
 * journal when they are created, operated or destroyed. The factories read a property tree,
 * journal the creation and build the object; its record method then journals each operation and
 * afterwards throws if the tree's Fail entry names it. A failing call therefore still shows in the
 * journal. Factories and setProperties look up other objects in the current CEnvironment, so a bus
 * or device that an entry refers to has to be registered there first.
 */
#include "tests/support/FakeCoreObjects.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IoChannelRegistry.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace pt = boost::property_tree;

namespace OrxTest {

// The extern declarations in the header give these names external linkage, which a const at
// namespace scope would otherwise lack.
const char* const FakeBusType = "Test::CFakeBus";
const char* const FakeDeviceType = "Test::CFakeDevice";
const char* const FakeChannelType = "Test::CFakeChannel";
const char* const FakeCANControllerType = "Test::CFakeCANController";
const char* const NullDeviceType = "Test::CNullDevice";

namespace {

std::string busName(const pt::ptree& entry)
{
    // The attribute wins over the element; a missing or empty attribute falls back to the element.
    const std::string attribute = entry.get<std::string>("<xmlattr>.Name", "");
    return !attribute.empty() ? attribute : entry.get<std::string>("Name", "");
}

// " Probe=<value>" when the entry has a Probe element: lets tests see which
// (expanded) tree an object was given.
std::string probe(const pt::ptree& entry)
{
    const auto value = entry.get_optional<std::string>("Probe");
    return value ? " Probe=" + *value : std::string();
}

// Typed reads for tests of conversion errors: "Number" (int) when the object
// is created, "Setting" (double) when it takes its properties.
void fakeReadNumber(const pt::ptree& entry)
{
    // The presence test lets entries without the element pass, while get throws on text that is
    // not an int. Reading with get_optional would hide that conversion error.
    if (entry.get_child_optional("Number"))
        entry.get<int>("Number");
}

void fakeReadSetting(const pt::ptree& entry)
{
    if (entry.get_child_optional("Setting"))
        entry.get<double>("Setting");
}

} // namespace

// ---------------------------------------------------------------------------

CCallJournal& CCallJournal::instance()
{
    // Built on first use and kept for the life of the process, so entries carry over from one test
    // to the next until clear is called.
    static CCallJournal journal;
    return journal;
}

void CCallJournal::add(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(entry);
}

// Returns a copy, so a test can walk through it while other threads go on adding.
std::vector<std::string> CCallJournal::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::vector<std::string> CCallJournal::entriesStartingWith(const std::string& prefix) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> result;
    for (const std::string& entry : m_entries) {
        // An entry shorter than the prefix compares unequal, so no length check is needed.
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            result.push_back(entry);
        }
    }
    return result;
}

// Takes no lock here, because indexOf locks the same non-recursive mutex.
bool CCallJournal::contains(const std::string& entry) const
{
    return indexOf(entry) >= 0;
}

// Matches the whole text. With "init bus B1" and then "connect bus B1" in the journal, the second
// gives 1, so comparing two positions checks the order of first occurrences.
int CCallJournal::indexOf(const std::string& entry) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    return it == m_entries.end() ? -1 : static_cast<int>(it - m_entries.begin());
}

void CCallJournal::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

// ---------------------------------------------------------------------------

CFakeBus::CFakeBus(const pt::ptree& entry)
    : m_name(busName(entry)), m_fail(entry.get<std::string>("Fail", ""))
{
}

// Writes to the journal directly instead of through record, which may throw; an exception leaving
// a destructor would end the program.
CFakeBus::~CFakeBus()
{
    CCallJournal::instance().add("destroy bus " + m_name);
}

// For operation "connect" on B1 the entry is "connect bus B1"; if Fail is "connect" too, the
// exception text is "connect failed: B1". The detail goes into the entry but takes no part in the
// match.
void CFakeBus::record(const std::string& operation, const std::string& detail)
{
    CCallJournal::instance().add(operation + " bus " + m_name + detail);
    if (operation == m_fail) {
        throw std::runtime_error(operation + " failed: " + m_name);
    }
}

void CFakeBus::setProperties(const pt::ptree& properties)
{
    // Read before anything is recorded, so a value that does not convert leaves no setProperties
    // entry.
    fakeReadSetting(properties);
    // The suffix shows whether the bus was already in the registry when it got its properties,
    // which lets tests check that order.
    const bool registered = Orx::CEnvironment::getInstance()->busRegistry().exists(m_name);
    record("setProperties", registered ? " (registered)" : " (unregistered)");
}

void CFakeBus::init()
{
    record("init");
}

void CFakeBus::connect()
{
    // A failing connect throws here, before the flag is set, so the bus stays unconnected. In
    // disconnect the same order leaves a failing bus connected.
    record("connect");
    m_connected = true;
}

void CFakeBus::disconnect()
{
    record("disconnect");
    m_connected = false;
}

void CFakeBus::requestCommunicationStateChange(const Orx::CCommunicationStateRequest& request)
{
    // The operation is called "request" in the journal, and Fail must use that word. The
    // connection state is not checked here.
    record("request", " " + request.toString());
}

const std::string& CFakeBus::getBusTypeName() const
{
    // Static because the method returns a reference, which must outlive the call.
    static const std::string typeName = "FakeBus";
    return typeName;
}

void CFakeBus::shutdown()
{
    record("shutdown");
}

// ---------------------------------------------------------------------------

CFakeDevice::CFakeDevice(const pt::ptree& entry)
    : IDeviceInterface(Orx::IDeviceFactory::deviceNameFromProperties(entry)),
      m_fail(entry.get<std::string>("Fail", ""))
{
}

CFakeDevice::~CFakeDevice()
{
    CCallJournal::instance().add("destroy device " + getName());
    // Runs while the device's members and base still exist, so the callback can use its name. It
    // must not throw, as destructors are noexcept by default.
    if (onDestroy) {
        onDestroy();
    }
}

void CFakeDevice::record(const std::string& operation, const std::string& detail)
{
    CCallJournal::instance().add(operation + " device " + getName() + detail);
    if (operation == m_fail) {
        throw std::runtime_error(operation + " failed: " + getName());
    }
}

void CFakeDevice::setProperties(const pt::ptree& properties)
{
    fakeReadSetting(properties);
    // The base takes the properties before the call is recorded; if it throws, the journal has no
    // entry for it.
    IDeviceInterface::setProperties(properties);
    const bool registered = Orx::CEnvironment::getInstance()->deviceRegistry().exists(getName());
    record("setProperties", registered ? " (registered)" : " (unregistered)");
}

void CFakeDevice::connectToDevice()
{
    record("connect");
    // Reached only if record did not throw, so a device set to fail on "connect" never runs its
    // callback.
    if (onConnect) {
        onConnect();
    }
}

void CFakeDevice::disconnectFromDevice()
{
    record("disconnect");
}

// ---------------------------------------------------------------------------

CFakeChannel::CFakeChannel(const pt::ptree& entry)
    : IIoChannelInterface(Orx::IIoChannelFactory::channelNameFromProperties(entry)),
      m_fail(entry.get<std::string>("Fail", ""))
{
}

CFakeChannel::~CFakeChannel()
{
    CCallJournal::instance().add("destroy channel " + getName());
}

void CFakeChannel::record(const std::string& operation, const std::string& detail)
{
    CCallJournal::instance().add(operation + " channel " + getName() + detail);
    if (operation == m_fail) {
        throw std::runtime_error(operation + " failed: " + getName());
    }
}

void CFakeChannel::connectToDevice()
{
    record("connect");
}

void CFakeChannel::setProperties(const pt::ptree& properties)
{
    fakeReadSetting(properties);
    IIoChannelInterface::setProperties(properties);
    const bool registered = Orx::CEnvironment::getInstance()->ioChannelRegistry().exists(getName());
    // Gives, for example, "setProperties channel C1 (registered) Probe=x" for a registered channel
    // whose entry has the Probe text x.
    record("setProperties", (registered ? " (registered)" : " (unregistered)") + probe(properties));
}

// ---------------------------------------------------------------------------

Orx::IBus* CFakeBusFactory::createObjectImpl(const pt::ptree& properties)
{
    // Comes before the journal entry, so a bad Number leaves no trace of a creation.
    fakeReadNumber(properties);
    CCallJournal::instance().add("create bus " + busName(properties));
    return new CFakeBus(properties);
}

Orx::IDeviceInterface* CFakeDeviceFactory::createObjectImpl(const pt::ptree& properties)
{
    // Returns before the entry is read or the journal written, so a null product leaves no record.
    if (m_createsNull) {
        return nullptr;
    }
    fakeReadNumber(properties);
    // Held by a unique_ptr until the end: if the bus lookup or addDevice throws, the device is
    // deleted and the journal shows "create device" followed by "destroy device".
    auto device = std::make_unique<CFakeDevice>(properties);
    CCallJournal::instance().add("create device " + device->getName());
    if (const auto bus = properties.get_optional<std::string>("Bus")) {
        // The bus gets a plain pointer, while ownership passes to the caller through release.
        Orx::CEnvironment::getInstance()->getBus<CFakeBus>(*bus)->addDevice(device.get());
    }
    return device.release();
}

Orx::IIoChannelInterface* CFakeChannelFactory::createObjectImpl(const pt::ptree& properties)
{
    fakeReadNumber(properties);
    auto channel = std::make_unique<CFakeChannel>(properties);
    CCallJournal::instance().add("create channel " + channel->getName() + probe(properties));
    // Only checks that the device exists; the channel keeps no link to it. The create entry is
    // already written, so a failed lookup adds a destroy entry after it.
    if (const auto device = properties.get_optional<std::string>("Device")) {
        // Throws when the device is not registered.
        Orx::CEnvironment::getInstance()->deviceRegistry().get(*device);
    }
    return channel.release();
}

// ---------------------------------------------------------------------------

void registerFakeFactories()
{
    Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
    environment->getBusFactoryRegistry().put(std::make_shared<CFakeBusFactory>());
    environment->getDeviceFactoryRegistry().put(std::make_shared<CFakeDeviceFactory>());
    // The same factory class under a second type name, with the flag that makes it return null.
    environment->getDeviceFactoryRegistry().put(
        std::make_shared<CFakeDeviceFactory>(NullDeviceType, true));
    environment->getIoChannellFactoryRegistry().put(std::make_shared<CFakeChannelFactory>());
}

boost::signals2::connection connectFakeFactories()
{
    // The slot looks up the environment when the signal fires, not now. Dropping the returned
    // connection does not disconnect it; that takes an explicit disconnect.
    return Orx::CEnvironment::getInstance()->registerFactories().connect(&registerFakeFactories);
}

// ---------------------------------------------------------------------------

CFakeEvent::CFakeEvent(int id)
    : CEvent(nullptr, EVENT_EMERGENCY, static_cast<std::uint32_t>(id)), m_id(id),
      m_text("Event " + std::to_string(id))
{
}

// The data word also serves as the id, so data 7 gives id() 7, while the text is free and need not
// mention it.
CFakeEvent::CFakeEvent(Orx::INamedObject* sender, std::uint8_t typeAndLevel, std::uint32_t data,
                       std::string text)
    : CEvent(sender, typeAndLevel, data), m_id(static_cast<int>(data)), m_text(std::move(text))
{
}

std::string CFakeEvent::toString() const
{
    return m_text;
}

} // namespace OrxTest
