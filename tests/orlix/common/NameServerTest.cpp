/*
 * Checks how a name server maps names to raw object pointers, using a small class that its
 * registrator base enters on construction and takes out on destruction. The tests share one static
 * server, so an entry left by one test would disturb the next, and the fixture checks for that
 * after each test. Most objects are locals, so a block's end decides when they leave the server.
 * The last tests turn to the interface part of an object and to the process-wide record of which
 * such parts are alive.
 */
#include "orlix/common/NameServer.h"

#include "orlix/common/Exceptions.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A forward declaration is enough for the alias and the accessor below, which only handle
// pointers; the constructor of the class itself needs both.
class CServed;
using CServedServer = Orx::CNameServer<CServed*>;

CServedServer& servedServer()
{
    static CServedServer server;
    return server;
}

// A name-served class as the device layer writes them: the registrator is
// its first base.
class CServed : public Orx::CNameServerRegistrator<CServed*>
{
public:
    CServed() = default;
    // The base receives this before the CServed part is constructed, so at that point the pointer
    // may be stored but not used to reach members.
    explicit CServed(const std::string& name, CServedServer& server = servedServer())
        : Orx::CNameServerRegistrator<CServed*>(server, name, this)
    {
    }
    virtual ~CServed() = default;
};

class NameServerTest : public ::testing::Test
{
protected:
    // Runs after the test body's locals are destroyed, so a count above zero means that a
    // destructor did not take its entry out.
    void TearDown() override { EXPECT_EQ(servedServer().count(), 0u) << "a test left an entry"; }
    CServedServer& server() { return servedServer(); }
};

// Turns the outcome into text, so a missing exception shows up as a plain mismatch with "no
// exception". Exceptions of other types pass through to the test framework.
template <class F> std::string configurationErrorOf(F&& action)
{
    try {
        action();
    } catch (const Orx::CConfigurationException& e) {
        return e.what();
    }
    return "no exception";
}

// The text of a streamed pointer depends on the standard library, so the expected message is built
// the same way instead of being spelled out.
std::string pointerText(const void* p)
{
    std::ostringstream text;
    text << p;
    return text.str();
}

TEST_F(NameServerTest, NamesAreOrderedBytewise)
{
    // Declared out of order on purpose. '1' sorts before '2', so Pump10 precedes Pump2, and 'Z'
    // (0x5A) precedes 'a' (0x61).
    CServed pump2("Pump2"), pump10("Pump10"), lowerA("a"), upperZ("Z");
    std::vector<std::string> names;
    for (const auto& entry : server().entries())
        names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"Pump10", "Pump2", "Z", "a"}));
    EXPECT_EQ(server().objectAt(0), &pump10);
    EXPECT_EQ(server().objectAt(1), &pump2);
    EXPECT_EQ(server().objectAt(3), &lowerA);
    EXPECT_EQ(server().lookup("Z"), &upperZ);
    EXPECT_EQ(server().count(), 4u);
}

TEST_F(NameServerTest, DuplicateNameIsRefusedAndFirstObjectStays)
{
    CServed first("A");
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    // The throw comes from the base constructor, so second never exists as a complete object and
    // ~CServed does not run for it.
    EXPECT_EQ(configurationErrorOf([] { CServed second("A"); }),
              "Object A is already registered on this name server");
    EXPECT_EQ(exceptions.count("Exception: Object A is already registered on this name server"), 1);
    EXPECT_EQ(server().lookup("A"), &first);
    EXPECT_EQ(server().count(), 1u);
}

TEST_F(NameServerTest, UnknownNameThrowsWithServerAddressAndIsRegisteredDoesNot)
{
    EXPECT_FALSE(server().isRegistered("Nobody"));
    EXPECT_EQ(configurationErrorOf([this] { server().lookup("Nobody"); }),
              "Object Nobody is not registered on this name server " + pointerText(&server()));
}

TEST_F(NameServerTest, RegistrationIsLoggedWithBareLowerCaseHexAddress)
{
    OrxTest::CLogCapture cfg("CfgLogger");
    CServed valve("V1");
    std::ostringstream address;
    // Streaming the address as an integer gives no 0x prefix, unlike pointerText; the last check
    // pins that and the lower case.
    address << std::hex << reinterpret_cast<std::uintptr_t>(&server());
    EXPECT_EQ(cfg.count("Named object V1 registered on name server " + address.str()), 1);
    EXPECT_EQ(address.str().find_first_of("ABCDEFx"), std::string::npos);
}

TEST_F(NameServerTest, DestructionAndRemovalTakeTheEntryOnce)
{
    {
        CServed axis("X");
        EXPECT_TRUE(server().isRegistered("X"));
        axis.removeFromNameServer();
        EXPECT_FALSE(server().isRegistered("X"));
        // A new object may take the name before the first is destroyed; the
        // first one's destruction must not remove it.
        CServed successor("X");
        // The name X is entered again, but for successor. Removal therefore has to go by the
        // object and not just by the name.
        axis.removeFromNameServer();
        EXPECT_EQ(server().lookup("X"), &successor);
    }
    // Locals die in reverse order: successor takes the entry out, then axis goes with nothing left
    // to remove.
    EXPECT_EQ(server().count(), 0u);
}

TEST_F(NameServerTest, NameOfAnObjectOnlyWhileItIsEntered)
{
    const CServed* gone = nullptr;
    {
        CServed axis("X");
        ASSERT_NE(server().nameOf(&axis), nullptr);
        EXPECT_EQ(*server().nameOf(&axis), "X");
        CServed unnamed;
        // Unlike lookup, nameOf answers a miss with null and does not throw, also when it is asked
        // about a null pointer.
        EXPECT_EQ(server().nameOf(&unnamed), nullptr);
        EXPECT_EQ(server().nameOf(nullptr), nullptr);
        gone = &axis;
    }
    // A destroyed object's address is compared, never followed.
    EXPECT_EQ(server().nameOf(const_cast<CServed*>(gone)), nullptr);
}

TEST_F(NameServerTest, CopiedRegistratorLeavesTheOriginalsEntryAlone)
{
    CServed original("Original");
    {
        // The copy gets no entry of its own, so the count stays at 1 and removing the copy has
        // nothing to take out.
        CServed copy(original);
        EXPECT_EQ(server().count(), 1u);
        copy.removeFromNameServer();
        EXPECT_EQ(server().lookup("Original"), &original);
    }
    EXPECT_EQ(server().lookup("Original"), &original);

    CServed other("Other");
    // Assignment moves no registration either: both objects stay entered under the names they were
    // built with.
    other = original;
    EXPECT_EQ(server().lookup("Other"), &other);
    EXPECT_EQ(server().lookup("Original"), &original);
}

TEST_F(NameServerTest, UnnamedObjectIsInNoServer)
{
    {
        CServed unnamed;
        unnamed.removeFromNameServer();
        EXPECT_EQ(server().count(), 0u);
    }
    EXPECT_EQ(server().count(), 0u);
}

TEST_F(NameServerTest, UniqueNameSkipsTakenNames)
{
    int number = -1;
    EXPECT_EQ(server().uniqueName("P", &number), "P0");
    EXPECT_EQ(number, 0);
    // uniqueName only proposes a name and does not reserve it, so P0 can still be registered here.
    // With 0 and 1 taken, the next free number is 2.
    CServed p0("P0"), p1("P1");
    EXPECT_EQ(server().uniqueName("P", &number), "P2");
    EXPECT_EQ(number, 2);
    EXPECT_EQ(server().uniqueName("P"), "P2");
}

TEST_F(NameServerTest, SameNameInDifferentServers)
{
    // Declared before inOther so that it is destroyed after it; the object still has to leave this
    // server in its destructor.
    CServedServer other;
    CServed inDefault("X");
    CServed inOther("X", other);
    EXPECT_EQ(server().lookup("X"), &inDefault);
    EXPECT_EQ(other.lookup("X"), &inOther);
}

TEST_F(NameServerTest, InterfacePointerIsItsNameServedPart)
{
    CServed served("S");
    Orx::INameServedObject* handle = &served;
    // Comparing as void pointers shows that the interface part lies at offset zero, which depends
    // on the registrator being the first base.
    EXPECT_EQ(static_cast<void*>(handle), static_cast<void*>(&served));
    EXPECT_EQ(dynamic_cast<CServed*>(handle), &served);
    handle->removeFromNameServer();
    EXPECT_FALSE(server().isRegistered("S"));
}

TEST_F(NameServerTest, NameServedPartIsLiveFromConstructionToDestruction)
{
    const void* address = nullptr;
    // The counter is process-wide and earlier tests have raised it, so the checks below compare
    // against this starting value.
    const std::uint64_t departures = Orx::INameServedObject::departures();
    {
        CServed served("S");
        // Converted to the interface before it becomes a void pointer, because liveness is asked
        // for the address of that part.
        address = static_cast<const Orx::INameServedObject*>(&served);
        EXPECT_TRUE(Orx::INameServedObject::isLive(address));
        // A copy is a part of its own, live as long as the copy.
        auto copy = std::make_unique<CServed>(served);
        const void* copyAddress = static_cast<const Orx::INameServedObject*>(copy.get());
        EXPECT_TRUE(Orx::INameServedObject::isLive(copyAddress));
        copy.reset();
        EXPECT_FALSE(Orx::INameServedObject::isLive(copyAddress));
        EXPECT_TRUE(Orx::INameServedObject::isLive(address));
        // Leaving the server does not end the part's life.
        served.removeFromNameServer();
        EXPECT_TRUE(Orx::INameServedObject::isLive(address));
        // Only the copy's destruction has counted so far; removeFromNameServer added nothing. The
        // end of served makes it two.
        EXPECT_EQ(Orx::INameServedObject::departures(), departures + 1);
    }
    EXPECT_FALSE(Orx::INameServedObject::isLive(address));
    EXPECT_EQ(Orx::INameServedObject::departures(), departures + 2);
    int notServed = 0;
    EXPECT_FALSE(Orx::INameServedObject::isLive(&notServed));
    EXPECT_FALSE(Orx::INameServedObject::isLive(nullptr));
}

} // namespace
