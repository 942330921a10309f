// Keyed registries: order, duplicates, empty names, failed look-ups, logging,
// and that objects are released outside the registry lock.
#include "orlix/common/AngleConversion.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/NamedObjectRegistry.h"

#include "tests/orlix/common/TestNamedObject.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using CNamed = OrxTest::CTestNamedObject;

// Adds a product to the factory interface, so that a test can tell by the number which of several
// factories the registry handed back.
class ITestFactory : public Orx::IFactory
{
public:
    virtual int create() const = 0;
};

class CTestFactory : public ITestFactory
{
public:
    CTestFactory(std::string typeName, int product)
        : m_typeName(std::move(typeName)), m_product(product)
    {
    }
    // Counts its calls, which lets a test pin how often the registry asks for the name. The
    // counter is mutable because this method is const.
    std::string getTypeName() const override
    {
        ++typeNameCalls;
        return m_typeName;
    }
    int create() const override { return m_product; }

    mutable int typeNameCalls = 0;

private:
    std::string m_typeName;
    int m_product;
};

std::shared_ptr<Orx::INamedObject> named(const std::string& name)
{
    return std::make_shared<CNamed>(name);
}

// Runs fn on another thread and reports whether it finished in time; a
// registry whose lock is still held by this thread would block it. The
// thread is joined later by the caller, once any lock is surely released.
bool finishesOnOtherThread(const std::function<void()>& fn, std::vector<std::thread>* threads)
{
    // Shared with the thread, because after a timeout this function returns while the thread may
    // still have to set the promise.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // Both captures are copies for the same reason: a reference to fn could dangle once the caller
    // has gone on.
    threads->emplace_back([fn, done]() {
        fn();
        done->set_value();
    });
    // The time limit turns a deadlock into a false result instead of a test that hangs.
    return finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

} // namespace

TEST(NamedObjectRegistry, EmptyRegistry)
{
    Orx::CNamedObjectRegistry registry;
    EXPECT_EQ(0, registry.count());
    EXPECT_TRUE(registry.isEmpty());
    EXPECT_TRUE(registry.getAllNames().empty());
    EXPECT_TRUE(registry.getAllObjects().empty());
    registry.clear();
    EXPECT_TRUE(registry.isEmpty());
}

TEST(NamedObjectRegistry, NamesInByteOrderObjectsAlongside)
{
    Orx::CNamedObjectRegistry registry;
    // Space (0x20) sorts before 'b', so "a b" precedes "ab". The name starting with 0xC3 comes
    // last only because bytes compare as unsigned; as signed chars it would come first.
    for (const char* name : {"b", "B", "a", "ab", "\xC3\xA4", "a b"})
        EXPECT_TRUE(registry.put(named(name)));

    const std::vector<std::string> expected = {"B", "a", "a b", "ab", "b", "\xC3\xA4"};
    EXPECT_EQ(expected, registry.getAllNames());
    // Both snapshots use the same order, so index i names and yields the same object.
    const auto objects = registry.getAllObjects();
    ASSERT_EQ(expected.size(), objects.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], objects[i]->getName());
    EXPECT_EQ(6, registry.count());
    EXPECT_FALSE(registry.isEmpty());
}

TEST(NamedObjectRegistry, FirstPutWinsAndTheDuplicateIsLogged)
{
    OrxTest::CLogCapture envLog("EnvLogger");
    Orx::CNamedObjectRegistry registry;
    auto first = named("Pump1");
    bool secondDestroyed = false;
    auto second = std::make_shared<CNamed>("Pump1", [&]() { secondDestroyed = true; });

    EXPECT_TRUE(registry.put(first));
    // Moving gives up the test's only reference, so a refused object dies within this statement
    // and the flag can be checked right after it.
    EXPECT_FALSE(registry.put(std::move(second)));
    EXPECT_TRUE(secondDestroyed);   // the registry did not keep it
    EXPECT_EQ(first, registry.get("Pump1"));
    EXPECT_EQ(1, registry.count());
    // Exactly one record also shows that the accepted put wrote nothing to this logger.
    ASSERT_EQ(1u, envLog.records().size());
    EXPECT_EQ(log4cplus::WARN_LOG_LEVEL, envLog.records()[0].level);
    EXPECT_EQ(1, envLog.countContaining("Pump1"));
}

TEST(NamedObjectRegistry, RegistrySharesOwnership)
{
    Orx::CNamedObjectRegistry registry;
    // A weak pointer observes the object without keeping it alive, so after the block the registry
    // is the only owner that can.
    std::weak_ptr<Orx::INamedObject> watch;
    {
        auto object = named("x");
        watch = object;
        registry.put(object);
    }
    EXPECT_FALSE(watch.expired());
    registry.clear();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(0, registry.count());
}

TEST(NamedObjectRegistry, EmptyNameIsRefused)
{
    OrxTest::CLogCapture log("ExceptionLogger");
    Orx::CNamedObjectRegistry registry;
    registry.put(named("a"));
    try
    {
        registry.put(named(""));
        FAIL() << "no exception";
    }
    catch (const Orx::CConfigurationException& e)
    {
        EXPECT_STREQ("Registration of device with empty name not possible", e.what());
    }
    // The refused put must leave the earlier entry "a" in place.
    EXPECT_EQ(1, registry.count());
    EXPECT_EQ(1, log.count("Exception: Registration of device with empty name not possible"));
}

TEST(NamedObjectRegistry, NullObjectIsRefused)
{
    Orx::CNamedObjectRegistry registry;
    EXPECT_THROW(registry.put(nullptr), Orx::CNullPointerException);
    EXPECT_EQ(0, registry.count());
}

TEST(NamedObjectRegistry, LookupIsCaseSensitiveAndFailsWithItsText)
{
    OrxTest::CLogCapture log("ExceptionLogger");
    Orx::CNamedObjectRegistry registry;
    registry.put(named("Pump1"));
    EXPECT_TRUE(registry.exists("Pump1"));
    EXPECT_FALSE(registry.exists("pump1"));
    // exists is silent on a miss. A failing get writes two records, checked below in order: the
    // registry's error first, then the exception's own warning.
    EXPECT_TRUE(log.records().empty());
    try
    {
        registry.get("pump1");
        FAIL() << "no exception";
    }
    catch (const Orx::CConfigurationException& e)
    {
        EXPECT_STREQ("Named object pump1 does not exist in registry", e.what());
    }
    const auto records = log.records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(log4cplus::ERROR_LOG_LEVEL, records[0].level);
    EXPECT_EQ("Exception CConfigurationException thrown: Named object pump1 does not exist in registry",
              records[0].message);
    EXPECT_EQ(log4cplus::WARN_LOG_LEVEL, records[1].level);
    EXPECT_EQ("Exception: Named object pump1 does not exist in registry", records[1].message);
}

TEST(NamedObjectRegistry, SnapshotsDoNotFollowLaterChanges)
{
    Orx::CNamedObjectRegistry registry;
    registry.put(named("a"));
    const auto names = registry.getAllNames();
    const auto objects = registry.getAllObjects();
    registry.put(named("b"));
    registry.clear();
    // The snapshots are copies, and the object list shares ownership, so "a" can still be used
    // although clear has dropped it from the registry.
    EXPECT_EQ(std::vector<std::string>{"a"}, names);
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ("a", objects[0]->getName());
}

TEST(NamedObjectRegistry, ConstructionAndDestructionAreTraced)
{
    OrxTest::CLogCapture log("CtorDtorLogger");
    std::ostringstream address;
    {
        Orx::CNamedObjectRegistry registry;
        // The base class logs its own address, so the cast goes to the base first and only then to
        // void. It is taken inside the block, while the registry exists.
        address << static_cast<const void*>(static_cast<Orx::CObjectRegistryBase<Orx::INamedObject>*>(&registry));
    }
    EXPECT_EQ((std::vector<std::string>{"CTOR CObjectRegistryBase " + address.str(),
                                        "DTOR CObjectRegistryBase " + address.str()}),
              log.messages());
    for (const OrxTest::CLogRecord& record : log.records())
        EXPECT_EQ(log4cplus::TRACE_LOG_LEVEL, record.level);
}

// Destructors of registered objects may use the registry (or another thread
// may); they must never run while the registry's lock is held.
TEST(NamedObjectRegistry, ObjectsAreReleasedOutsideTheLock)
{
    // Held by pointer so that the test can choose the moment of destruction. During reset the
    // unique_ptr is already null, which is why the probe goes through raw.
    auto registry = std::make_unique<Orx::CNamedObjectRegistry>();
    // The base part is what is still alive while the registry is destroyed.
    Orx::CObjectRegistryBase<Orx::INamedObject>* raw = registry.get();
    std::atomic<int> unblocked{0};
    std::vector<std::thread> threads;
    // Runs in the destructor of a registered object, on the thread that releases it. Each release
    // that leaves the lock free adds one, so the count rises 1, 2, 3 over the three cases.
    auto probe = [&]() {
        // Another thread must get the lock while this destructor runs.
        if (finishesOnOtherThread([raw]() { raw->count(); }, &threads))
            ++unblocked;
    };

    // clear
    registry->put(std::make_shared<CNamed>("a", probe));
    registry->clear();
    EXPECT_EQ(1, unblocked.load());

    // refused duplicate
    registry->put(named("dup"));
    // The temporary is the only owner, so the refused object is destroyed before the statement
    // ends. The first "dup" stays entered but has no probe.
    registry->put(std::make_shared<CNamed>("dup", probe));
    EXPECT_EQ(2, unblocked.load());

    // destruction of the registry itself
    registry->put(std::make_shared<CNamed>("z", probe));
    // Releases both "dup" and "z", but only "z" carries the probe, so the count grows by one.
    registry.reset();
    EXPECT_EQ(3, unblocked.load());
    // Joining inside the probe could deadlock with a held lock, so it waits until the registry is
    // gone. The checks above do not return early, because destroying a joinable thread ends the
    // program.
    for (auto& thread : threads)
        thread.join();
}

TEST(NamedObjectRegistry, ConcurrentPutsKeepOneObjectPerName)
{
    Orx::CNamedObjectRegistry registry;
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    // Four threads each offer the same 200 names, 800 puts in all. Exactly one put per name may
    // report success, so accepted must equal the count of 200.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&]() {
            for (int i = 0; i < 200; ++i)
                if (registry.put(named("n" + std::to_string(i))))
                    ++accepted;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(200, accepted.load());
    EXPECT_EQ(200, registry.count());
}

TEST(FactoryRegistry, PutLogsAndKeysByTypeName)
{
    OrxTest::CLogCapture log("EnvLogger");
    Orx::CFactoryRegistry<ITestFactory> registry;
    auto first = std::make_shared<CTestFactory>("Orx::CPIDControlLoop", 1);
    auto second = std::make_shared<CTestFactory>("Orx::CPIDControlLoop", 2);
    auto other = std::make_shared<CTestFactory>("Orx::CAnalogInChannel", 3);

    EXPECT_TRUE(registry.put(first));
    EXPECT_FALSE(registry.put(second));
    EXPECT_TRUE(registry.put(other));
    // Checked before any get, so the number covers the puts alone. It will change if the registry
    // asks for the type name more or less often.
    EXPECT_EQ(2, first->typeNameCalls);

    // Product 1 shows that the first factory stayed; the refused one would give 2.
    EXPECT_EQ(1, registry.get("Orx::CPIDControlLoop")->create());
    EXPECT_EQ(3, registry.get("Orx::CAnalogInChannel")->create());
    EXPECT_EQ((std::vector<std::string>{"Orx::CAnalogInChannel", "Orx::CPIDControlLoop"}),
              registry.getAllNames());

    // One INFO per attempt, the refused one included, plus the duplicate warning.
    EXPECT_EQ(2, log.count("Factory Orx::CPIDControlLoop registered in registry"));
    EXPECT_EQ(1, log.count("Factory Orx::CAnalogInChannel registered in registry"));
    EXPECT_EQ(1, log.countContaining("refused"));
    for (const OrxTest::CLogRecord& record : log.records())
    {
        // rfind with position 0 can match only at the start, which makes it a prefix test. It
        // picks out the registration records, whose level differs from that of the duplicate
        // warning.
        if (record.message.rfind("Factory ", 0) == 0)
        {
            EXPECT_EQ(log4cplus::INFO_LOG_LEVEL, record.level);
        }
    }
}

TEST(FactoryRegistry, UnknownAndEmptyTypeNames)
{
    OrxTest::CLogCapture log("ExceptionLogger");
    Orx::CFactoryRegistry<ITestFactory> registry;
    try
    {
        registry.get("Orx::CNothing");
        FAIL() << "no exception";
    }
    catch (const Orx::CConfigurationException& e)
    {
        EXPECT_STREQ("Factory Orx::CNothing does not exist in factory registry", e.what());
    }
    // Only the exception's own warning, no error record before it.
    EXPECT_EQ((std::vector<std::string>{
                  "Exception: Factory Orx::CNothing does not exist in factory registry"}),
              log.messages());

    // The registration record is written before the name is checked.
    OrxTest::CLogCapture envLog("EnvLogger");
    // Drops the record of the failed get, so that the list below holds only what the next put
    // causes.
    log.clear();
    EXPECT_THROW(registry.put(std::make_shared<CTestFactory>("", 0)), Orx::CConfigurationException);
    // The two spaces in a row are the gap where the empty type name was inserted.
    EXPECT_EQ((std::vector<std::string>{"Factory  registered in registry"}), envLog.messages());
    EXPECT_EQ((std::vector<std::string>{
                  "Exception: Registration of device with empty name not possible"}),
              log.messages());
    EXPECT_THROW(registry.put(nullptr), Orx::CNullPointerException);
    // Neither the empty name nor the null factory may leave an entry behind.
    EXPECT_TRUE(registry.isEmpty());
}

TEST(AngleConversion, ExactValues)
{
    const double pi = 3.141592653589793;
    // EXPECT_EQ demands the exact double here, so a change in the order of multiplication and
    // division can fail this test by one rounding step.
    EXPECT_EQ(pi, Orx::degreeToRadians(180));
    EXPECT_EQ(6.283185307179586, Orx::degreeToRadians(360));
    EXPECT_EQ(180.0, Orx::radiansToDegree(pi));
    EXPECT_EQ(0.0, Orx::degreeToRadians(0));
    // Two conversions round twice, so this check allows the few units in the last place that
    // EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(-90.0, Orx::radiansToDegree(Orx::degreeToRadians(-90)));
}

TEST(FactoryRegistry, PutUnderAGivenName)
{
    OrxTest::CLogCapture log("EnvLogger");
    Orx::CFactoryRegistry<ITestFactory> registry;
    EXPECT_TRUE(registry.put(std::make_shared<CTestFactory>("Orx::CSyringePump", 1)));
    // A second factory under the taken name is logged and released.
    EXPECT_FALSE(registry.put("Orx::CSyringePump", std::make_shared<CTestFactory>("Other", 2)));
    // The given name is the key, not the factory's own type name. This factory reports a type name
    // that is already taken and is still accepted under Alias.
    EXPECT_TRUE(registry.put("Alias", std::make_shared<CTestFactory>("Orx::CSyringePump", 3)));
    EXPECT_EQ(1, registry.get("Orx::CSyringePump")->create());
    EXPECT_EQ(3, registry.get("Alias")->create());
    // One record comes from the first put and one from the refused second. The Alias put logs its
    // given name and so adds none here.
    EXPECT_EQ(2, log.count("Factory Orx::CSyringePump registered in registry"));
    EXPECT_EQ(1, log.count("Factory Alias registered in registry"));
    // Alias is already taken, yet a null factory is reported by an exception and not as a refused
    // duplicate.
    EXPECT_THROW(registry.put("Alias", nullptr), Orx::CNullPointerException);
}
