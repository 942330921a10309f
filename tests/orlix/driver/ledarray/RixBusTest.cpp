// The serial object-access bus: its record, which devices make it act, and
// closing the line.
#include "orlix/common/Exceptions.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/driver/ledarray/RixBus.h"
#include "orlix/driver/ledarray/RixBusFactory.h"
#include "orlix/driver/ledarray/RixDeviceException.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOutDevice.h"
#include "tests/orlix/driver/ledarray/LedArrayTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PseudoTerminal.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using Orx::CRixBus;
using OrxTest::simMessageOf;
using OrxTest::tree;

// Checks a serial bus object through its C-style record, with a pseudo terminal standing at the
// far end so that the line can really be opened and closed. SetUp() adds a bus whose port is the
// terminal's slave path, and the tests then read that record, attach or remove devices, and call
// connect() and disconnect(). Two states are kept apart throughout: whether the bus counts itself
// connected, and whether the record's handle shows an open line. The tests open the line
// themselves through the record, because only a connected bus with an LED array device is expected
// to close it.
class RixBusTest : public OrxTest::CLedArrayEnvironment
{
protected:
    void SetUp() override
    {
        // The base environment comes first, since the bus is added to it. A failed assertion on
        // the terminal leaves SetUp() before the bus exists, and GoogleTest then skips the test
        // body, so no test meets a null bus.
        CLedArrayEnvironment::SetUp();
        ASSERT_TRUE(pty.ok());
        bus = addBus(pty.slavePath());
    }

    // The line as the device would have opened it.
    void openLine() { ASSERT_EQ(0, RixBusOpen(bus->rixBusRecord())); }
    bool lineOpen() const { return bus->rixBusRecord()->handle != 0; }

    OrxTest::PseudoTerminal pty;
    std::shared_ptr<CRixBus> bus;
};

TEST_F(RixBusTest, RecordTakesTheConfiguredFields)
{
    const RixBusRecord* record = bus->rixBusRecord();
    EXPECT_EQ(115200u, record->baudRate);
    EXPECT_EQ(pty.slavePath(), std::string(record->portName));
    EXPECT_EQ(2000u, record->timeoutMs);
    // Reading the record as raw bytes pins its layout too: bytes 4 to 15 must be zero in a record
    // that is configured but not yet opened.
    const auto* raw = reinterpret_cast<const unsigned char*>(record);
    for (std::size_t i = 4; i < 16; ++i)
        EXPECT_EQ(0, raw[i]) << i;

    // Only BaudRate is given here. The missing port name leaves the whole array at NUL, and the
    // missing timeout falls back to 200 ms.
    CRixBus fresh("Fresh");
    fresh.setProperties(tree({{"BaudRate", "9600"}}));
    for (char c : fresh.rixBusRecord()->portName)
        EXPECT_EQ('\0', c);
    EXPECT_EQ(9600u, fresh.rixBusRecord()->baudRate);
    EXPECT_EQ(200u, fresh.rixBusRecord()->timeoutMs);
}

TEST_F(RixBusTest, TimeoutIsReadLeniently)
{
    // A blank before or after the digits is tolerated, but "35x" gives the default 200 rather than
    // 35, and "-5" is not wrapped to a large unsigned number. 4294967295 is the largest 32-bit
    // value and is kept; 99999999999 lies beyond it and also yields 200.
    const std::pair<const char*, unsigned int> cases[] = {
        {"", 200}, {"abc", 200}, {"350", 350}, {"350 ", 350}, {" 350", 350}, {"-5", 200}, {"35x", 200},
        {"99999999999", 200}, {"4294967295", 4294967295u}};
    for (const auto& c : cases) {
        // A new bus for each case keeps a timeout from an earlier case out of the result.
        CRixBus line("L");
        line.setProperties(tree({{"BaudRate", "9600"}, {"TimeoutMs", c.first}}));
        EXPECT_EQ(c.second, line.rixBusRecord()->timeoutMs) << "\"" << c.first << "\"";
    }
}

TEST_F(RixBusTest, BadEntriesLeaveTheRecordAsItWas)
{
    // This has to be a copy, because rixBusRecord() points into the live bus and would change
    // along with it.
    const RixBusRecord before = *bus->rixBusRecord();
    // BaudRate is mandatory: absent it raises ptree_bad_path, unreadable ptree_bad_data. Both
    // entries also carry a usable DeviceName, so a name stored before the failure would show up in
    // the comparison below.
    EXPECT_THROW(bus->setProperties(tree({{"DeviceName", "/dev/other"}})), boost::property_tree::ptree_bad_path);
    EXPECT_THROW(bus->setProperties(tree({{"BaudRate", "fast"}, {"DeviceName", "/dev/other"}})),
                 boost::property_tree::ptree_bad_data);

    // A port name that does not fit is refused, not cut.
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    const std::string longName(64, 'p');
    const std::string text = simMessageOf<Orx::CConfigurationException>(
        [&] { bus->setProperties(tree({{"BaudRate", "9600"}, {"DeviceName", longName}})); });
    EXPECT_EQ("DeviceName of bus Line has 64 bytes; a serial port name has at most 63", text);
    EXPECT_EQ(1, exceptions.count("Exception CConfigurationException thrown: " + text));
    // The refused entry had a valid rate of 9600, so the rate must not be stored before the name
    // has been checked; the record still holds 115200.
    EXPECT_EQ(0, std::memcmp(&before, bus->rixBusRecord(), sizeof before));

    // 63 bytes is the longest name accepted. Reading it back as a C string also needs a NUL behind
    // the last byte.
    const std::string longest(63, 'p');
    bus->setProperties(tree({{"BaudRate", "9600"}, {"DeviceName", longest}}));
    EXPECT_EQ(longest, std::string(bus->rixBusRecord()->portName));
}

TEST_F(RixBusTest, WithoutAnLedArrayDeviceTheBusDoesNothing)
{
    openLine();
    bus->connect();
    EXPECT_FALSE(bus->isConnected());
    bus->disconnect();
    EXPECT_TRUE(lineOpen());

    // A device of another class detaches the LED array device.
    Orx::CLedArrayAnalogOutDevice array("LA");
    bus->addDevice(&array);
    Orx::CSimAnalogOutDevice other("Other");
    bus->addDevice(&other);
    bus->connect();
    EXPECT_FALSE(bus->isConnected());

    // So does removing any device.
    bus->addDevice(&array);
    // The array itself is not the device being removed, yet the bus stops acting for it until a
    // device is added again.
    bus->removeDevice(&other);
    bus->connect();
    EXPECT_FALSE(bus->isConnected());
}

TEST_F(RixBusTest, DisconnectClosesTheLineOnce)
{
    Orx::CLedArrayAnalogOutDevice array("LA");
    bus->addDevice(&array);
    openLine();
    bus->connect();
    EXPECT_TRUE(bus->isConnected());
    // Communication-state requests change nothing.
    for (int id : {1, 2, 128, 129, 130, 7})
        bus->requestCommunicationStateChange(
            Orx::CCommunicationStateRequest(static_cast<Orx::CCommunicationStateRequest::Id>(id)));
    EXPECT_TRUE(bus->isConnected());
    EXPECT_TRUE(lineOpen());

    bus->disconnect();
    EXPECT_FALSE(bus->isConnected());
    EXPECT_FALSE(lineOpen());
    // The line is opened again while the bus is already disconnected. The second disconnect() must
    // therefore return without touching the record, and the handle stays non-zero.
    openLine();
    bus->disconnect();
    EXPECT_TRUE(lineOpen());
    bus->requestCommunicationStateChange(Orx::CCommunicationStateRequest(Orx::CCommunicationStateRequest::START));
    EXPECT_FALSE(bus->isConnected());

    // A disconnected bus with its device connects again.
    bus->connect();
    EXPECT_TRUE(bus->isConnected());
}

TEST_F(RixBusTest, AFailedCloseIsThrownAndTheBusStaysDisconnected)
{
    Orx::CLedArrayAnalogOutDevice array("LA");
    bus->addDevice(&array);
    // The bus has to be connected first, otherwise disconnect() would return early and never
    // attempt the close.
    bus->connect();
    // A line whose descriptor is no longer valid cannot be closed.
    RixBusRecord* record = bus->rixBusRecord();
    // A non-zero handle makes the record look open, and descriptor -1 makes the close fail.
    record->handle = 1;
    record->fd = -1;
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    try {
        bus->disconnect();
        FAIL() << "no exception";
    } catch (const Orx::CRixDeviceException& e) {
        EXPECT_EQ(5, e.getErrorCode());
        EXPECT_EQ("Error 0x5 (5d) - I/O error on the serial line", std::string(e.what()));
        EXPECT_EQ(1, exceptions.count("Exception Orx::CRixDeviceException thrown: " + std::string(e.what())));
    }
    // The exception must not leave the bus marked as connected, although the close did not
    // succeed.
    EXPECT_FALSE(bus->isConnected());
}

TEST_F(RixBusTest, TypeNamesAndTheFactory)
{
    Orx::CRixBusFactory factory;
    EXPECT_EQ("Orx::CRixBus", factory.getTypeName());
    EXPECT_EQ("Orx::CRixBus", bus->getBusTypeName());
    // A rate of "x" would make setProperties() throw, so getting an object at all shows that the
    // factory leaves it unread.
    std::unique_ptr<Orx::IBus> made(factory.createObject(tree({{"BusName", "Second"}, {"BaudRate", "x"}})));
    ASSERT_NE(nullptr, dynamic_cast<CRixBus*>(made.get()));
    EXPECT_EQ("Second", made->getName());
    // The factory reads nothing else; setProperties does.
    EXPECT_EQ(0u, static_cast<CRixBus*>(made.get())->rixBusRecord()->baudRate);
    EXPECT_THROW(factory.createObject(tree({{"BaudRate", "9600"}})), boost::property_tree::ptree_bad_path);
}

} // namespace
