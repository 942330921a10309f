#include "orlix/core/IIoChannelInterface.h"

#include "tests/orlix/core/InterfaceFakes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using OrxTest::Iface::CFakeChannel;
using OrxTest::Iface::CRecordingListener;

TEST(IoChannelInterfaceTest, NameAndProperties)
{
    CFakeChannel unnamed;
    EXPECT_EQ("", unnamed.getName());

    CFakeChannel channel("AIn1");
    EXPECT_EQ("AIn1", channel.getName());
    EXPECT_TRUE(channel.properties().empty());

    boost::property_tree::ptree first;
    first.put("Gain", "2");
    first.put("Offset", "1");
    channel.setProperties(first);
    boost::property_tree::ptree second;
    second.put("Gain", "3");
    channel.setProperties(second);
    second.put("Gain", "4");

    // The whole tree is replaced by a copy; later changes stay with the caller.
    EXPECT_EQ("3", channel.properties().get<std::string>("Gain"));
    EXPECT_FALSE(channel.properties().get_optional<std::string>("Offset"));
    channel.connectToDevice();
}

TEST(IoChannelInterfaceTest, ListenersAreASet)
{
    std::vector<std::string> calls;
    CRecordingListener a("A", &calls);
    CFakeChannel channel("DIn1");

    channel.addEventListener(&a);
    channel.addEventListener(&a);
    channel.addEventListener(nullptr);
    channel.emitEvent(2);
    EXPECT_EQ((std::vector<std::string>{"A:2"}), calls);

    channel.removeEventListener(&a);
    channel.removeEventListener(&a);
    calls.clear();
    channel.emitEvent(3);
    EXPECT_TRUE(calls.empty());
}

TEST(IoChannelInterfaceTest, EveryListenerIsCalledOnce)
{
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<CRecordingListener>> listeners;
    CFakeChannel channel("DIn1");
    for (int i = 0; i < 5; ++i) {
        listeners.push_back(std::make_unique<CRecordingListener>("L" + std::to_string(i), &calls));
        channel.addEventListener(listeners.back().get());
    }
    channel.emitEvent(7);
    ASSERT_EQ(5u, calls.size());
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ((std::vector<std::string>{"L0:7", "L1:7", "L2:7", "L3:7", "L4:7"}), calls);
}

TEST(IoChannelInterfaceTest, DestroyedIsEmittedWhileTheChannelExists)
{
    std::string nameSeen;
    int emitted = 0;
    {
        auto channel = std::make_unique<CFakeChannel>("AOut1");
        CFakeChannel* raw = channel.get();
        channel->destroyed().connect([&]() {
            ++emitted;
            nameSeen = raw->getName();
        });
    }
    EXPECT_EQ(1, emitted);
    EXPECT_EQ("AOut1", nameSeen);
}

TEST(IoChannelInterfaceTest, FailingDestroyedSlotIsLoggedNotThrown)
{
    OrxTest::CLogCapture log("CfgLogger");
    bool laterSlotRan = false;
    {
        CFakeChannel channel("AOut2");
        channel.destroyed().connect([]() { throw std::runtime_error("slot failed"); });
        channel.destroyed().connect([&]() { laterSlotRan = true; });
    }
    EXPECT_EQ(1, log.count("Destruction handler of I/O channel AOut2 failed: slot failed"));
    EXPECT_FALSE(laterSlotRan);
}
