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
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Zub::CCANMsg;
using Zub::CSimCanBus;
using Zub::CSimCanController;

using ParloTest::readOne;

// The wait for room of a bus whose tests check something other than that
// wait: a stall of the whole process stops the readers that make room, and
// the default 200 ms would then run out although none of them lags.
constexpr unsigned int PATIENT_ROOM_WAIT_MS = 5000;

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

// A card whose reader stopped loses what finds its queue full once the
// delivery has waited for room in vain, counts it and reports it once to its
// reader; the delivery to the others goes on.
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

// Frames numbered in their first two data bytes.
CCANMsg numbered(unsigned int id, unsigned int number)
{
    CCANMsg frame(id, 2);
    frame[0] = static_cast<unsigned char>(number);
    frame[1] = static_cast<unsigned char>(number >> 8);
    return frame;
}

unsigned int numberOf(const CCANMsg& frame)
{
    return static_cast<unsigned int>(frame[0] | frame[1] << 8);
}

// Reads a controller on a thread of its own, as a bus's dispatch thread
// does, keeping the numbers of the frames with one identifier.
class CReaderThread
{
public:
    CReaderThread(CSimCanController& controller, unsigned int id, std::function<void(const CCANMsg&)> onFrame = {})
        : m_controller(controller), m_id(id), m_onFrame(std::move(onFrame)), m_thread([this] { run(); })
    {
    }
    ~CReaderThread()
    {
        m_stop = true;
        m_thread.join();
    }
    unsigned int count() const { return m_count.load(); }
    bool inOrder() const { return m_inOrder.load(); }
    unsigned int errors() const { return m_errors.load(); }

private:
    void run()
    {
        CCANMsg msg;
        while (!m_stop) {
            const int result = m_controller.readEvent(msg, nullptr);
            if (result == -790)
                continue;
            if (result != 0) {
                ++m_errors;
                continue;
            }
            if (msg.getID() != m_id)
                continue;
            if (numberOf(msg) != (m_count.load() & 0xFFFF))
                m_inOrder = false;
            if (m_onFrame)
                m_onFrame(msg);
            ++m_count;
        }
    }

    CSimCanController& m_controller;
    const unsigned int m_id;
    std::function<void(const CCANMsg&)> m_onFrame;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned int> m_count{0};
    std::atomic<bool> m_inOrder{true};
    std::atomic<unsigned int> m_errors{0};
    std::thread m_thread;
};

constexpr unsigned int BURST = 6000;

// How a writer hands its frames to the bus: one by one, in runs of a block
// download's sub-block (writeMsgs), or both in turn.
enum class eWrites { OneByOne, InRuns, Mixed };
const eWrites ALL_WRITES[] = {eWrites::OneByOne, eWrites::InRuns, eWrites::Mixed};
constexpr unsigned int RUN = 126;

// BURST numbered frames on 0x100 from a thread of their own, as a node
// writes them; every write must be queued.
void writeBurst(CSimCanController& writer, eWrites how = eWrites::OneByOne)
{
    std::thread burst([&] {
        std::vector<CCANMsg> run;
        for (unsigned int i = 0; i < BURST;) {
            const bool inRun = how == eWrites::InRuns || (how == eWrites::Mixed && (i / RUN) % 2 == 1);
            if (!inRun) {
                ASSERT_EQ(0, writer.writeMsg(numbered(0x100, i))) << i;
                ++i;
                continue;
            }
            run.clear();
            for (unsigned int k = 0; k < RUN && i + k < BURST; ++k)
                run.push_back(numbered(0x100, i + k));
            unsigned int written = 0;
            ASSERT_EQ(0, writer.writeMsgs(run.data(), static_cast<unsigned int>(run.size()), written, {})) << i;
            ASSERT_EQ(run.size(), written) << i;
            i += written;
        }
    });
    burst.join();
}

// A burst far beyond the bus queue and a receive queue (1024 frames each)
// reaches a reader that lags behind it whole and in order, and the writer's
// own controller gets every echo: the writer waits for the slowest reader,
// as a cable holds its writers back, instead of either losing frames.
TEST(SimCanBusTest, ABurstBeyondTheQueuesReachesASlowReaderWhole)
{
    for (const eWrites how : ALL_WRITES) {
    SCOPED_TRACE(static_cast<int>(how));
    CSimCanBus bus(PATIENT_ROOM_WAIT_MS);
    CSimCanController writer(&bus);
    CSimCanController receiver(&bus);
    writer.open(Zub::BAUDRATE_500K);
    receiver.open(Zub::BAUDRATE_500K);
    unsigned int seen = 0;
    // Pauses now and then, so the burst outruns it.
    CReaderThread slow(receiver, 0x100, [&](const CCANMsg&) {
        if (++seen % 128 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    CReaderThread echoes(writer, 0x100);
    writeBurst(writer, how);
    ASSERT_TRUE(OrxTest::waitFor([&] { return slow.count() == BURST && echoes.count() == BURST; }))
        << slow.count() << " and " << echoes.count() << " of " << BURST;
    EXPECT_TRUE(slow.inOrder());
    EXPECT_TRUE(echoes.inOrder());
    EXPECT_EQ(0u, slow.errors() + echoes.errors());
    EXPECT_EQ(0u, receiver.overrunCount() + writer.overrunCount());
    }
}

// Frames of two writers meet in the bus queue and go out in batches that
// mix them: every controller, the writers' own too, reads all of them in
// one and the same order, each writer's frames in the order written.
TEST(SimCanBusTest, FramesOfSeveralWritersReachEveryControllerInOneOrder)
{
    constexpr unsigned int kFrames = 3000;
    CSimCanBus bus(PATIENT_ROOM_WAIT_MS);
    CSimCanController first(&bus);
    CSimCanController second(&bus);
    CSimCanController observer(&bus);
    CSimCanController* const controllers[] = {&first, &second, &observer};
    for (CSimCanController* controller : controllers)
        controller->open(Zub::BAUDRATE_500K);

    std::vector<unsigned int> seen[3];
    std::atomic<unsigned int> counts[3] = {};
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&, i] {
            CCANMsg msg;
            while (!stop)
                if (controllers[i]->readEvent(msg, nullptr) == 0) {
                    seen[i].push_back(msg.getID() << 16 | numberOf(msg));
                    ++counts[i];
                }
        });
    const auto writeAll = [&](CSimCanController& writer, unsigned int id) {
        for (unsigned int n = 0; n < kFrames; ++n)
            ASSERT_EQ(0, writer.writeMsg(numbered(id, n))) << n;
    };
    std::thread firstWriter([&] { writeAll(first, 0x100); });
    std::thread secondWriter([&] { writeAll(second, 0x200); });
    firstWriter.join();
    secondWriter.join();
    const bool all = OrxTest::waitFor([&] {
        return counts[0] == 2 * kFrames && counts[1] == 2 * kFrames && counts[2] == 2 * kFrames;
    });
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    ASSERT_TRUE(all) << counts[0] << ", " << counts[1] << ", " << counts[2] << " of " << 2 * kFrames;
    EXPECT_EQ(seen[2], seen[0]);
    EXPECT_EQ(seen[2], seen[1]);
    unsigned int next[2] = {0, 0};
    for (const unsigned int frame : seen[2]) {
        unsigned int& expected = next[(frame >> 16) == 0x100 ? 0 : 1];
        ASSERT_EQ(expected, frame & 0xFFFF);
        ++expected;
    }
}

// Readers that answer every frame from their own reading thread, as a
// node's dispatch thread does, while a burst keeps the bus queue full: the
// delivery thread waits for those readers, so they must never wait for it.
// No answer is lost, none stalls.
TEST(SimCanBusTest, AReaderAnsweringFromItsOwnThreadNeverWaitsForItself)
{
    for (const eWrites how : ALL_WRITES) {
    SCOPED_TRACE(static_cast<int>(how));
    CSimCanBus bus(PATIENT_ROOM_WAIT_MS);
    CSimCanController writer(&bus);
    CSimCanController first(&bus);
    CSimCanController second(&bus);
    for (CSimCanController* c : {&writer, &first, &second})
        c->open(Zub::BAUDRATE_500K);
    std::atomic<int> failedAnswers{0};
    const auto answerOn = [&](CSimCanController& c, unsigned int id) {
        return [&c, id, &failedAnswers](const CCANMsg& request) {
            if (c.writeMsg(numbered(id, numberOf(request))) != 0)
                ++failedAnswers;
        };
    };
    CReaderThread firstAnswers(first, 0x100, answerOn(first, 0x201));
    CReaderThread secondAnswers(second, 0x100, answerOn(second, 0x202));
    CReaderThread answers(writer, 0x201);
    CSimCanController listener(&bus);
    listener.open(Zub::BAUDRATE_500K);
    CReaderThread secondsAnswers(listener, 0x202);
    writeBurst(writer, how);
    ASSERT_TRUE(OrxTest::waitFor([&] { return answers.count() == BURST && secondsAnswers.count() == BURST; }))
        << answers.count() << " and " << secondsAnswers.count() << " of " << BURST;
    EXPECT_EQ(0, failedAnswers.load());
    EXPECT_TRUE(answers.inOrder());
    EXPECT_TRUE(secondsAnswers.inOrder());
    for (CSimCanController* c : {&writer, &first, &second, &listener})
        EXPECT_EQ(0u, c->overrunCount());
    }
}

// A run of frames handed to a bus whose delivery has stopped fills the bus
// queue, waits the bus's wait for room (200 ms unless built with another)
// and reports the rest as a full transmit queue; a writer that gives up
// first queues nothing. A stall only makes the wait longer.
TEST(SimCanBusTest, ARunOfFramesToAStoppedBusQueuesWhatFitsWithinItsWait)
{
    for (const unsigned int given : {0u, 600u}) {
    SCOPED_TRACE(given);
    std::unique_ptr<CSimCanBus> bus(given == 0 ? new CSimCanBus : new CSimCanBus(given));
    const unsigned int wait = given == 0 ? 200u : given;
    CSimCanController writer(bus.get());
    bus->close();
    std::vector<CCANMsg> run;
    for (unsigned int i = 0; i < 1500; ++i)
        run.push_back(numbered(0x100, i));
    // A thread of its own: one that has read a simulated controller never
    // waits for room.
    std::thread writing([&] {
        unsigned int written = 99;
        EXPECT_EQ(0, writer.writeMsgs(run.data(), 1500, written, [] { return true; }));
        EXPECT_EQ(0u, written);
        const Zub::CPollingTimer started;
        EXPECT_EQ(-770, writer.writeMsgs(run.data(), 1500, written, {}));
        EXPECT_EQ(1024u, written);
        EXPECT_GE(started.elapsed(), wait);
        EXPECT_LT(started.elapsed(), 5000u);
        // A single frame waits as long.
        const Zub::CPollingTimer single;
        EXPECT_EQ(-770, writer.writeMsg(run[0]));
        EXPECT_GE(single.elapsed(), wait);
    });
    writing.join();
    }
}

// While frames keep being lost to a reader that fell behind, the loss is
// reported at most once per batch it takes, so it still gets to its frames.
TEST(SimCanBusTest, ALossIsReportedOncePerBatchTaken)
{
    constexpr unsigned int QUEUE_SIZE = 1024;
    constexpr unsigned int BATCH = 64;
    CSimCanBus bus;
    CSimCanController writer(&bus);
    CSimCanController lagging(&bus);
    lagging.open(Zub::BAUDRATE_500K);
    unsigned int sent = 0;
    const auto send = [&](unsigned int count) {
        for (unsigned int i = 0; i < count; ++i)
            ASSERT_EQ(0, writer.writeMsg(numbered(0x100, sent++)));
    };
    send(QUEUE_SIZE + 100);
    ASSERT_TRUE(OrxTest::waitFor([&] { return lagging.overrunCount() == 100; }, std::chrono::seconds(20)));
    CCANMsg msg;
    EXPECT_EQ(-775, lagging.readEvent(msg, nullptr));
    ASSERT_EQ(0, readOne(lagging, msg));
    EXPECT_EQ(0u, numberOf(msg));
    // A batch is taken; more frames than it freed come, and the rest is lost.
    send(BATCH + 10);
    ASSERT_TRUE(OrxTest::waitFor([&] { return lagging.overrunCount() == 110; }, std::chrono::seconds(20)));
    for (unsigned int i = 1; i < BATCH; ++i) {
        ASSERT_EQ(0, lagging.readEvent(msg, nullptr)) << i;
        EXPECT_EQ(i, numberOf(msg));
    }
    EXPECT_EQ(-775, lagging.readEvent(msg, nullptr));
    ASSERT_EQ(0, readOne(lagging, msg));
    EXPECT_EQ(BATCH, numberOf(msg));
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
