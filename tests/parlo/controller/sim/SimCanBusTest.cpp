#include "parlo/controller/sim/SimCanBus.h"

#include "parlo/common/CANMsg.h"
#include "parlo/controller/CANEventFilter.h"
#include "parlo/controller/sim/RS232CanController.h"
#include "parlo/controller/sim/SimCanController.h"
#include "tests/parlo/controller/DriverTestSupport.h"
#include "tests/support/WaitFor.h"
#include "zub/PollingTimer.h"
#include "zub/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Zub::CCANMsg;
using Zub::CSimCanBus;
using Zub::CSimCanController;

using ParloTest::readOne;

TEST(SimCanBusTest, EveryControllerReadsEachFrameWithItsOwnStamps)
{
    CSimCanBus bus;
    CSimCanController first(&bus);
    Zub::CThread::sleep(20); // the second controller's clock starts later
    CSimCanController second(&bus);
    EXPECT_EQ(2u, bus.controllerCount());
    first.open(Zub::BAUDRATE_500K);
    second.open(Zub::BAUDRATE_500K);

    CCANMsg out(0x181, 2);
    out[0] = 0x12;
    out[1] = 0xAB;
    ASSERT_EQ(0, first.writeMsg(out));

    CCANMsg a, b;
    ASSERT_EQ(0, readOne(first, a));
    ASSERT_EQ(0, readOne(second, b));
    for (const CCANMsg* m : {&a, &b}) {
        EXPECT_EQ(0x181u, m->getID());
        EXPECT_EQ(2, m->getDataLen());
        EXPECT_EQ(0xAB, (*m)[1]);
    }
    // Stamps count from each controller's construction: the writer's clock
    // started at least 20 ms before the second's. Each card stamps when the
    // frame reaches it, so on a loaded machine the second may stamp a few
    // milliseconds later; 5 ms (50 units) of the gap must remain.
    EXPECT_GE(a.getTimestamp(), b.getTimestamp() + 50);
}

TEST(SimCanBusTest, SoftwareFilterRejectionConsumesTheFrame)
{
    CSimCanBus bus;
    CSimCanController writer(&bus);
    CSimCanController reader(&bus);
    reader.open(Zub::BAUDRATE_500K);
    reader.SwMsgFilter().setAcceptNone();
    reader.setTimeouts(5000, 0);
    ASSERT_EQ(0, writer.writeMsg(CCANMsg(0x181, 0)));
    CCANMsg msg;
    const auto start = std::chrono::steady_clock::now();
    // The frame arrives, is taken and rejected: -790 long before the time-out.
    EXPECT_EQ(-790, reader.readEvent(msg, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    reader.SwMsgFilter().setAcceptAll();
    reader.setTimeouts(20, 0);
    EXPECT_EQ(-790, reader.readEvent(msg, nullptr));
}

TEST(SimCanBusTest, ReadTimesOutAfterItsReadTimeout)
{
    CSimCanBus bus;
    CSimCanController c(&bus);
    unsigned int readMs = 0, writeMs = 0;
    c.getTimeouts(readMs, writeMs);
    EXPECT_EQ(10u, readMs);
    EXPECT_EQ(200u, writeMs);
    CCANMsg msg;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-790, c.readEvent(msg, nullptr));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
    c.setTimeouts(40, 0);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(-790, c.readEvent(msg, nullptr));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

TEST(SimCanBusTest, The128thControllerStaysDetachedButStillSends)
{
    CSimCanBus bus;
    std::vector<std::unique_ptr<CSimCanController>> attached;
    for (int i = 0; i < 127; ++i) {
        attached.emplace_back(new CSimCanController(&bus));
        attached.back()->open(Zub::BAUDRATE_500K);
    }
    EXPECT_EQ(127u, bus.controllerCount());
    std::unique_ptr<CSimCanController> extra(new CSimCanController(&bus));
    extra->open(Zub::BAUDRATE_500K);
    EXPECT_EQ(127u, bus.controllerCount());
    EXPECT_FALSE(extra->isAttached());
    ASSERT_EQ(0, extra->writeMsg(CCANMsg(0x10, 0)));
    CCANMsg msg;
    ASSERT_EQ(0, readOne(*attached[0], msg));
    EXPECT_EQ(0x10u, msg.getID());
    ASSERT_EQ(0, readOne(*attached[126], msg));
    EXPECT_EQ(0x10u, msg.getID());
    // It receives nothing: its own frame never came back.
    extra->setTimeouts(20, 0);
    EXPECT_EQ(-790, extra->readEvent(msg, nullptr));
    // Destroying it touches no list it is not in.
    extra.reset();
    EXPECT_EQ(127u, bus.controllerCount());
}

TEST(SimCanBusTest, BitRateOpenAndClose)
{
    CSimCanBus bus;
    CSimCanController c(&bus);
    EXPECT_EQ(Zub::BAUDRATE_500K, c.getBaudRate());
    EXPECT_EQ(0, c.open(Zub::BAUDRATE_125K));
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(Zub::BAUDRATE_125K, c.getBaudRate());
    EXPECT_EQ(0, c.changeBaudRate(Zub::BAUDRATE_250K));
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(Zub::BAUDRATE_250K, c.getBaudRate());
    EXPECT_EQ(0, c.close());
    EXPECT_FALSE(c.isOpen());
}

// A card that is not open takes nothing from the cable (it still sends): the
// frames of a closed bus neither pile up nor hold the others' delivery.
TEST(SimCanBusTest, AClosedControllerTakesNothing)
{
    CSimCanBus bus;
    CSimCanController closed(&bus);
    CSimCanController reader(&bus);
    reader.open(Zub::BAUDRATE_500K);
    closed.setTimeouts(20, 0);
    for (unsigned int id = 1; id <= 3; ++id)
        ASSERT_EQ(0, closed.writeMsg(CCANMsg(id, 0)));
    CCANMsg msg;
    for (unsigned int id = 1; id <= 3; ++id) {
        ASSERT_EQ(0, readOne(reader, msg));
        EXPECT_EQ(id, msg.getID());
    }
    EXPECT_EQ(-790, closed.readEvent(msg, nullptr));
    // Opened, it takes what comes from then on, and lost nothing it was owed.
    closed.open(Zub::BAUDRATE_500K);
    ASSERT_EQ(0, reader.writeMsg(CCANMsg(0x42, 0)));
    ASSERT_EQ(0, readOne(closed, msg));
    EXPECT_EQ(0x42u, msg.getID());
    EXPECT_EQ(0u, closed.overrunCount());
}

// A card whose reader lags loses what finds its queue full, counts it and
// reports it once to its reader; the delivery to the others goes on.
TEST(SimCanBusTest, AFullReceiveQueueOverrunsWithoutHoldingTheOthers)
{
    constexpr unsigned int QUEUE_SIZE = 1024;
    constexpr unsigned int EXTRA = 100;
    CSimCanBus bus;
    CSimCanController writer(&bus);
    CSimCanController lagging(&bus);
    CSimCanController reader(&bus);
    lagging.open(Zub::BAUDRATE_500K);
    reader.open(Zub::BAUDRATE_500K);
    CCANMsg msg;
    // In rounds the reader keeps up with, so that only the lagging card is full.
    unsigned int received = 0;
    for (unsigned int sent = 0; sent < QUEUE_SIZE + EXTRA;) {
        for (unsigned int i = 0; i < 100 && sent < QUEUE_SIZE + EXTRA; ++i, ++sent) {
            CCANMsg frame(0x100, 2);
            frame[0] = static_cast<unsigned char>(sent);
            frame[1] = static_cast<unsigned char>(sent >> 8);
            ASSERT_EQ(0, writer.writeMsg(frame));
        }
        while (received < sent) {
            ASSERT_EQ(0, readOne(reader, msg));
            EXPECT_EQ(received, static_cast<unsigned int>(msg[0] | msg[1] << 8));
            ++received;
        }
    }
    EXPECT_EQ(0u, reader.overrunCount());
    ASSERT_TRUE(OrxTest::waitFor([&] { return lagging.overrunCount() == EXTRA; }));
    // The loss comes first, once; then the frames that found room, in order.
    EXPECT_EQ(-775, lagging.readEvent(msg, nullptr));
    for (unsigned int i = 0; i < QUEUE_SIZE; ++i) {
        ASSERT_EQ(0, readOne(lagging, msg)) << i;
        EXPECT_EQ(i, static_cast<unsigned int>(msg[0] | msg[1] << 8));
    }
    lagging.setTimeouts(20, 0);
    EXPECT_EQ(-790, lagging.readEvent(msg, nullptr));
}

TEST(SimCanBusTest, ControllerDestroyedWhileTheBusRunsIsDetached)
{
    CSimCanBus bus;
    CSimCanController writer(&bus);
    writer.setTimeouts(0, 200);
    std::atomic<bool> stop{false};
    std::thread traffic([&] {
        CCANMsg echo;
        while (!stop) {
            writer.writeMsg(CCANMsg(0x100, 0));
            // The writer takes its own frames back: a full queue of its own
            // would hold every delivery for 200 ms and slow the traffic down
            // to a few batches a second.
            while (writer.readEvent(echo, nullptr) == 0) {
            }
        }
    });
    // Controllers come and go (attach and detach) during traffic; the
    // delivery thread never touches one that is gone (ASan watches).
    for (int i = 0; i < 30; ++i) {
        std::unique_ptr<CSimCanController> transient(new CSimCanController(&bus));
        transient->open(Zub::BAUDRATE_500K);
        CCANMsg msg;
        readOne(*transient, msg);
        transient.reset();
    }
    stop = true;
    traffic.join();
    EXPECT_EQ(1u, bus.controllerCount());
}

TEST(SimCanBusTest, ControllerOutlivingItsBusNoLongerSends)
{
    std::unique_ptr<CSimCanBus> bus(new CSimCanBus);
    CSimCanController c(bus.get());
    bus.reset();
    EXPECT_FALSE(c.isAttached());
    EXPECT_EQ(-770, c.writeMsg(CCANMsg(0x1, 0)));
}

TEST(SimCanBusTest, ClosedBusDeliversNothing)
{
    CSimCanBus bus;
    CSimCanController c(&bus);
    c.open(Zub::BAUDRATE_500K);
    bus.close();
    EXPECT_FALSE(bus.getThreadObj()->isActive());
    c.setTimeouts(30, 0);
    c.writeMsg(CCANMsg(0x1, 0));
    CCANMsg msg;
    EXPECT_EQ(-790, c.readEvent(msg, nullptr));
}

TEST(RS232CanControllerTest, DoesNothingAndSucceeds)
{
    Zub::CRS232CanController c;
    CCANMsg msg(0x55, 1);
    EXPECT_EQ(0, c.open(Zub::BAUDRATE_125K));
    EXPECT_EQ(0, c.writeMsg(msg));
    EXPECT_EQ(0, c.readEvent(msg, nullptr));
    EXPECT_EQ(0x55u, msg.getID());
    EXPECT_EQ(0, c.close());
    EXPECT_EQ(Zub::BAUDRATE_AUTO, c.getBaudRate());
}

} // namespace
