/*
 * Exercises the device base class through a fake device: properties read from a tree, event
 * listeners, supported events, the bus link, the logger and the emergency signal. Properties are
 * read again on each setProperties call, and text that cannot be used gives the default instead of
 * an exception. Events go from emitDeviceEvent to the listeners in the order of their
 * registration. Further tests change that list from inside a callback and from a second thread.
 * Refused listeners leave a warning in the logger currently assigned to the device.
 */
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IDeviceIoInterface.h"

#include "orlix/common/Exceptions.h"
#include "tests/orlix/core/InterfaceFakes.h"
#include "tests/support/LogCapture.h"
#include "parlo/emcy/EmcyMsg.h"

#include <gtest/gtest.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace DeviceInterfaceTests {

using OrxTest::CLogCapture;
using OrxTest::Iface::CFakeDevice;
using OrxTest::Iface::CFakeBus;
using OrxTest::Iface::CRecordingListener;

namespace {

// Without a value the tree stays empty, which keeps a missing key apart from a key with empty
// text.
boost::property_tree::ptree treeWith(const std::string& key, const std::optional<std::string>& value)
{
    boost::property_tree::ptree tree;
    if (value)
        tree.put(key, *value);
    return tree;
}

} // namespace

TEST(DeviceInterfaceTest, NewDeviceHasDefaults)
{
    CFakeDevice device("Pump1");
    EXPECT_EQ("Pump1", device.getName());
    EXPECT_EQ(255, device.productType());
    // The number is checked on the constant as well, so the default and the constant cannot change
    // together unnoticed.
    EXPECT_EQ(255, Orx::IDeviceInterface::PRODUCT_TYPE_UNDEFINED);
    EXPECT_FALSE(device.isSimulated());
    EXPECT_FALSE(device.isOptionalDevice());
    EXPECT_FALSE(device.getBus());
    EXPECT_FALSE(device.supportsDeviceEvents());
    EXPECT_TRUE(device.properties().empty());
    // Goes one step past each end of the usable event ids 0 to 31.
    for (int id = -1; id <= 32; ++id)
        EXPECT_FALSE(device.isEventSupported(id)) << id;
    Orx::stLabEventBuf buffer;
    EXPECT_FALSE(device.indicateEvent(buffer));
}

TEST(DeviceInterfaceTest, ProductTypeIsReadOnEverySetProperties)
{
    // Digits with blanks around them or leading zeros are accepted, so " 42 " is 42 and "007" is
    // 7. A sign, a fraction, trailing letters, a value above 255 or a number too long for 64 bits
    // gives 255, the undefined type.
    const struct
    {
        std::optional<std::string> text;
        int expected;
    } cases[] = {
        {std::string("7"), 7},     {std::string(" 42 "), 42}, {std::string("0"), 0},
        {std::string("255"), 255}, {std::string("007"), 7},   {std::string("300"), 255},
        {std::string("-1"), 255},  {std::string("+7"), 255},  {std::string("7.5"), 255},
        {std::string("abc"), 255}, {std::string("7x"), 255},  {std::string(""), 255},
        {std::string("99999999999999999999"), 255},           {std::nullopt, 255},
    };
    for (const auto& c : cases) {
        CFakeDevice device("Dev");
        // Puts a valid type in place first, so a result of 255 shows that unusable or missing text
        // resets the old value instead of keeping it.
        device.setProductType(7);
        device.setProperties(treeWith("ProductType", c.text));
        EXPECT_EQ(c.expected, device.productType()) << (c.text ? *c.text : "<missing>");
    }
}

TEST(DeviceInterfaceTest, SimulatedAndOptionalFlags)
{
    // The texts true and 1 switch a flag on, and blanks around true do no harm. The comparison is
    // case-sensitive, and a number other than 1 does not count as true.
    const struct
    {
        std::optional<std::string> text;
        bool expected;
    } cases[] = {
        {std::string("true"), true}, {std::string("1"), true},   {std::string(" true "), true},
        {std::string("false"), false}, {std::string("0"), false}, {std::string("yes"), false},
        {std::string("2"), false},   {std::string(""), false},   {std::string("TRUE"), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        CFakeDevice device("Dev");
        device.setProperties(treeWith("Simulated", c.text));
        EXPECT_EQ(c.expected, device.isSimulated()) << (c.text ? *c.text : "<missing>");
        EXPECT_FALSE(device.isOptionalDevice());
        // This tree has no Simulated key, so the call must also switch that flag off again: new
        // properties replace the old ones and are not merged into them.
        device.setProperties(treeWith("OptionalDevice", c.text));
        EXPECT_EQ(c.expected, device.isOptionalDevice()) << (c.text ? *c.text : "<missing>");
        EXPECT_FALSE(device.isSimulated());
    }
}

TEST(DeviceInterfaceTest, SetPropertiesKeepsACopy)
{
    CFakeDevice device("Dev");
    boost::property_tree::ptree tree;
    tree.put("Simulated", "true");
    device.setProperties(tree);
    // Had the device kept a reference to the caller's tree, properties() would now return false as
    // the text.
    tree.put("Simulated", "false");
    EXPECT_TRUE(device.isSimulated());
    EXPECT_EQ("true", device.properties().get<std::string>("Simulated"));
}

TEST(DeviceInterfaceTest, ListenersAreCalledInOrderWithoutDuplicates)
{
    CLogCapture log("OrxDeviceLogger");
    std::vector<std::string> calls;
    CRecordingListener a("A", &calls), b("B", &calls), c("C", &calls);
    CFakeDevice device("Valve1");

    device.addEventListener(&a);
    // Despite its name this call appends like addEventListener does; A stays registered and is
    // called first.
    device.setEventListener(&b);
    device.addEventListener(&c);
    // The second registration is refused with a warning, and A keeps its first place in the order.
    device.addEventListener(&a);
    EXPECT_EQ(1, log.count("Listener already registered for device Valve1"));

    device.emitDeviceEvent(3);
    EXPECT_EQ((std::vector<std::string>{"A:3", "B:3", "C:3"}), calls);

    calls.clear();
    device.removeEventListener(&b);
    device.emitDeviceEvent(4);
    EXPECT_EQ((std::vector<std::string>{"A:4", "C:4"}), calls);
}

TEST(DeviceInterfaceTest, NullAndUnknownListenersAreRefusedWithWarnings)
{
    CLogCapture log("OrxDeviceLogger");
    std::vector<std::string> calls;
    CRecordingListener a("A", &calls), b("B", &calls);
    CFakeDevice device("Valve1");
    device.addEventListener(&a);

    device.addEventListener(nullptr);
    device.removeEventListener(nullptr);
    device.removeEventListener(&b);
    // One record comes from adding null and one from removing it. The unknown listener B has a
    // message of its own.
    EXPECT_EQ(2, log.count("Passed in a null event listener for device Valve1"));
    EXPECT_EQ(1, log.count("Listener not registered for device Valve1"));

    device.emitDeviceEvent(1);
    EXPECT_EQ((std::vector<std::string>{"A:1"}), calls);
}

using CRemovingListener = OrxTest::Iface::CRemovingListener<Orx::IDeviceInterface>;

TEST(DeviceInterfaceTest, ListenersRemovedDuringAnEmission)
{
    // Removing itself, an earlier or a later listener must neither skip the
    // listeners that are still registered nor call one that was removed.
    CFakeDevice device("Dev");
    std::vector<std::string> calls;
    CRecordingListener a("A", &calls), c("C", &calls), d("D", &calls);
    CRemovingListener remover(&device, &calls);
    // The calling order is A, R, C, D. During event 9 the remover takes out itself, A, which has
    // already been called, and C, which has not. So event 9 reaches A, R and D, and event 10
    // reaches D alone.
    remover.toRemove = {&remover, &a, &c};
    device.addEventListener(&a);
    device.addEventListener(&remover);
    device.addEventListener(&c);
    device.addEventListener(&d);

    device.emitDeviceEvent(9);
    EXPECT_EQ((std::vector<std::string>{"A:9", "R:9", "D:9"}), calls);

    calls.clear();
    device.emitDeviceEvent(10);
    EXPECT_EQ((std::vector<std::string>{"D:10"}), calls);
}

namespace {

// Adds a further listener on its first event.
class CAddingListener : public Zub::IEventListener
{
public:
    CAddingListener(Orx::IDeviceInterface* device, Zub::IEventListener* toAdd)
        : m_device(device), m_toAdd(toAdd)
    {
    }
    void deviceEvent(int) override { m_device->addEventListener(m_toAdd); }

private:
    Orx::IDeviceInterface* m_device;
    Zub::IEventListener* m_toAdd;
};

class CCountingListener : public Zub::IEventListener
{
public:
    void deviceEvent(int) override { ++calls; }
    // Atomic, because the emitting thread increments it while the test thread reads it.
    std::atomic<int> calls{0};
};

} // namespace

TEST(DeviceInterfaceTest, ListenerAddedDuringAnEmissionWaitsForTheNextEvent)
{
    CFakeDevice device("Dev");
    std::vector<std::string> calls;
    CRecordingListener late("L", &calls);
    CAddingListener adder(&device, &late);
    device.addEventListener(&adder);

    device.emitDeviceEvent(1);
    EXPECT_TRUE(calls.empty());
    // During this event the adder tries to register L again. That is refused as a duplicate, so L
    // is called once.
    device.emitDeviceEvent(2);
    EXPECT_EQ((std::vector<std::string>{"L:2"}), calls);
}

TEST(DeviceInterfaceTest, EmittingWhileAnotherThreadChangesTheListeners)
{
    // A driver thread emits while the configuration thread adds and removes
    // listeners; the sanitizers check that the list is not read while it changes.
    CFakeDevice device("Dev");
    CCountingListener steady;
    // These objects live until the end of the test, after the thread has been joined. A call that
    // reaches a listener just after its removal therefore still finds a living object.
    std::vector<std::unique_ptr<CCountingListener>> others(16);
    for (auto& other : others)
        other = std::make_unique<CCountingListener>();
    device.addEventListener(&steady);

    std::atomic<bool> stop{false};
    std::thread emitter([&]() {
        while (!stop)
            device.emitDeviceEvent(1);
    });
    // Waits until the first event has arrived, so that the changes below overlap with a running
    // emission.
    while (steady.calls == 0)
        std::this_thread::yield();
    // Each round makes 16 additions and 16 removals, 6400 changes to the list in all.
    for (int round = 0; round < 200; ++round) {
        for (auto& other : others)
            device.addEventListener(other.get());
        for (auto& other : others)
            device.removeEventListener(other.get());
    }
    stop = true;
    emitter.join();

    // After the join no other thread emits, so one more event must raise the count by exactly one.
    const int before = steady.calls;
    device.emitDeviceEvent(2);
    EXPECT_EQ(before + 1, steady.calls);
}

TEST(DeviceInterfaceTest, SupportedEventsAreSetByDrivers)
{
    CFakeDevice device("Dev");
    device.supportedEvents().set(0);
    device.supportedEvents().set(31);
    // Ids outside 0 to 31 are ignored without an error, and asking for them below gives false.
    device.supportedEvents().set(32);
    device.supportedEvents().set(-1);
    EXPECT_TRUE(device.isEventSupported(0));
    EXPECT_TRUE(device.isEventSupported(31));
    EXPECT_FALSE(device.isEventSupported(1));
    EXPECT_FALSE(device.isEventSupported(32));
    EXPECT_FALSE(device.isEventSupported(-1));
    // Bit 0 is 0x1 and bit 31 is 0x80000000, which together make 0x80000001.
    EXPECT_EQ(0x80000001u, device.supportedEvents().value());
}

TEST(DeviceInterfaceTest, UnsupportedDevicePropertyThrowsWithRecord)
{
    CLogCapture exceptionLog("ExceptionLogger");
    CFakeDevice device("Valve1");
    for (int id : {5, -1}) {
        exceptionLog.clear();
        const std::string message =
            "Device property " + std::to_string(id) + " not supported by the device Valve1.";
        // Caught by hand because the text is compared as well, which EXPECT_THROW alone does not
        // do.
        try {
            device.deviceProperty(id);
            ADD_FAILURE() << "no exception";
        } catch (const Orx::CPropertyException& e) {
            EXPECT_EQ(message, e.what());
        }
        EXPECT_THROW(device.setDeviceProperty(id, 1.5), Orx::CPropertyException);
        // One record comes from reading and one from writing the property. Both use the same text,
        // and the log is emptied for each id.
        EXPECT_EQ(2, exceptionLog.count("Exception CPropertyException thrown: " + message));
    }
}

TEST(DeviceInterfaceTest, BusIsStoredAndReplaced)
{
    CFakeDevice device("Dev");
    auto first = std::make_shared<CFakeBus>("Bus1");
    auto second = std::make_shared<CFakeBus>("Bus2");
    device.setBus(first);
    EXPECT_EQ(first, device.getBus());
    device.setBus(second);
    EXPECT_EQ(second, device.getBus());
    // The two owners are this local pointer and the one in the device, so the device shares
    // ownership and keeps its bus alive.
    EXPECT_EQ(2, second.use_count());
}

TEST(DeviceInterfaceTest, DeviceLoggerCanBeReplaced)
{
    CLogCapture cfgLog("CfgLogger");
    CLogCapture newLog("OrxTest.NewDeviceLogger");
    CLogCapture defaultLog("OrxDeviceLogger");
    CFakeDevice device("Axis1");
    EXPECT_EQ("OrxDeviceLogger", device.deviceLogger().getName());

    device.setDeviceLogger(log4cplus::Logger::getInstance("OrxTest.NewDeviceLogger"));
    EXPECT_EQ(1, cfgLog.count("Device logger assigned to device Axis1"));
    EXPECT_EQ("OrxTest.NewDeviceLogger", device.deviceLogger().getName());

    // The refused null listener serves to make the device log something after the change of
    // logger.
    device.addEventListener(nullptr);
    EXPECT_EQ(1, newLog.count("Passed in a null event listener for device Axis1"));
    EXPECT_EQ(0, defaultLog.count("Passed in a null event listener for device Axis1"));
}

TEST(DeviceInterfaceTest, EmergencySignalPassesMessageAndDevice)
{
    CFakeDevice device("Pump2");
    const Zub::CEmcyMsg message(0x8110, 0x11, 0x123456789AULL);
    const Zub::CEmcyMsg* received = nullptr;
    Orx::IDeviceInterface* sender = nullptr;
    device.emergencyOccurred().connect([&](const Zub::CEmcyMsg& m, Orx::IDeviceInterface* d) {
        // The slot gets the message by reference. Comparing addresses below shows that the same
        // object arrives and not a copy.
        received = &m;
        sender = d;
    });
    device.emergencyOccurred()(message, &device);
    EXPECT_EQ(&message, received);
    EXPECT_EQ(&device, sender);
}

TEST(DeviceInterfaceTest, BuildDeviceName)
{
    EXPECT_EQ("Pump_3", CFakeDevice::buildDeviceName("Pump", 3));
    EXPECT_EQ("Axis_0", CFakeDevice::buildDeviceName("Axis", 0));
    // The largest 32-bit unsigned number; treated as signed it would come out as -1.
    EXPECT_EQ("Axis_4294967295", CFakeDevice::buildDeviceName("Axis", 4294967295u));
}

TEST(DeviceInterfaceTest, DeviceIoInterfaceBaseHasNoIo)
{
    // The base can be created and copied as it is. It reports I/O it does not have as a null
    // pointer, so callers have to check for that.
    Orx::IDeviceIoInterface io;
    Orx::IDeviceIoInterface copy(io);
    EXPECT_EQ(nullptr, io.digitalIn());
    EXPECT_EQ(nullptr, io.digitalOut());
    EXPECT_EQ(nullptr, copy.analogIn());
}

} // namespace DeviceInterfaceTests
