// SDO transfers between the master's client and a test peer on one simulated
// CAN bus, and the same against the stack's own local node, each beside the
// bare frame round trip of the same kind of bus, measured in the same
// process: 100 000 bytes by block download (two 50 000-byte transfers),
// 100 000 bytes by segmented upload (ten 10 000-byte transfers) and one
// expedited read. Baselines of the same run: one hand-off between two
// threads through a plain mutex and condition-variable queue, and the rate
// at which one writer streams frames to the peer's listener. After the
// figures come the ratios: the expedited read to the hand-off, a segmented
// upload to its exchanges at the expedited read's cost, a block download to
// one round trip per sub-block plus its frames at the streaming rate.
#include "parlo/bus/CANListener.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/sdo/SDOClient.h"
#include "parlo/slave/SlaveDevice.h"
#include "tests/support/parlo/LocalNodeNetwork.h"
#include "tests/support/parlo/PeerNetwork.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr unsigned char PEER_ID = 5;
constexpr unsigned int PING_ID = 0x7E0;
constexpr unsigned int PONG_ID = 0x7E1;
constexpr unsigned int STREAM_ID = 0x7E2;
constexpr int STREAM_FRAMES = 10000;

// Exchanges of one segmented upload of 10 000 bytes: the initiate and 1429
// segments; frames and round trips of one block download of 50 000 bytes:
// 7143 segments in 57 sub-blocks, the initiate and the end.
constexpr double UPLOAD_EXCHANGES_100K = 10 * (1 + 1429);
constexpr double BLOCK_ROUND_TRIPS_100K = 2 * (1 + 57 + 1);
constexpr double BLOCK_FRAMES_100K = 2 * (1 + 7143 + 1);

// Echoes every ping frame back from the peer's bus.
class CEcho : public Zub::CCANListener
{
public:
    explicit CEcho(Zub::CCANopenBus& bus) : Zub::CCANListener(PING_ID, eListenerTypes(1)), m_bus(bus) {}
    void processRxMsg(const Zub::CCANMsg& msg) override
    {
        Zub::CCANMsg pong(msg);
        pong.setID(PONG_ID);
        m_bus.writeMsg(pong);
    }

private:
    Zub::CCANopenBus& m_bus;
};

// Wakes the master's caller when the echo arrives.
class CPongWaiter : public Zub::CCANListener
{
public:
    CPongWaiter() : Zub::CCANListener(PONG_ID, eListenerTypes(1)) {}
    void processRxMsg(const Zub::CCANMsg&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_arrived.notify_one();
    }
    bool wait(unsigned long target)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(2), [&] { return m_count >= target; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    unsigned long m_count = 0;
};

// Counts the streamed frames on the peer's bus.
class CStreamCounter : public Zub::CCANListener
{
public:
    CStreamCounter() : Zub::CCANListener(STREAM_ID, eListenerTypes(1)) {}
    void processRxMsg(const Zub::CCANMsg&) override { received.fetch_add(1, std::memory_order_release); }
    std::atomic<long> received{0};
};

struct CBenchNetwork
{
    CBenchNetwork() : net({PEER_ID}), client(PEER_ID, 1000), echo(net.peer(0).bus())
    {
        net.peer(0).bus().addListener(echo);
        net.peer(0).bus().addListener(stream);
        net.master().addListener(pong);
        if (!net.connect())
            throw std::runtime_error("simulated network did not connect");
        net.master().addListener(client);
        net.peer(0).setRecording(false);
        net.peer(0).setU32(0x1000, 0, 0x00020192);
        net.peer(0).setObject(0x2001, 0, std::vector<unsigned char>(10000, 0x5A));
    }
    ~CBenchNetwork()
    {
        net.close();
        net.master().removeListener(client);
        net.master().removeListener(pong);
        net.peer(0).bus().removeListener(echo);
        net.peer(0).bus().removeListener(stream);
    }

    ParloTest::CPeerNetwork net;
    Zub::CSDOClient client;
    CEcho echo;
    CPongWaiter pong;
    CStreamCounter stream;
    unsigned long pings = 0;
};

CBenchNetwork& network()
{
    static CBenchNetwork instance;
    return instance;
}

void BM_BareFrameRoundTrip(benchmark::State& state)
{
    CBenchNetwork& n = network();
    Zub::CCANMsg ping(PING_ID, 8);
    for (auto _ : state) {
        n.net.master().writeMsg(ping);
        if (!n.pong.wait(++n.pings)) {
            state.SkipWithError("echo lost");
            break;
        }
    }
}
BENCHMARK(BM_BareFrameRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// One hand-off between two threads, each side a plain mutex and condition
// variable queue, back to back like the transfers: a round trip of two
// hand-offs, each iteration counted as half of it.
void BM_Baseline_OneHandOff(benchmark::State& state)
{
    struct CQueue
    {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Zub::CCANMsg> frames;
        void put(const Zub::CCANMsg& msg)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                frames.push_back(msg);
            }
            ready.notify_one();
        }
        bool take(Zub::CCANMsg& msg, const std::atomic<bool>& stop)
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return !frames.empty() || stop.load(); });
            if (frames.empty())
                return false;
            msg = frames.front();
            frames.pop_front();
            return true;
        }
    };
    CQueue there;
    CQueue back;
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        Zub::CCANMsg msg;
        while (there.take(msg, stop))
            back.put(msg);
    });
    const Zub::CCANMsg ping(PING_ID, 8);
    Zub::CCANMsg pong;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        there.put(ping);
        back.take(pong, stop);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 2);
    }
    {
        std::lock_guard<std::mutex> lock(there.mutex);
        stop = true;
    }
    there.ready.notify_one();
    echo.join();
}
BENCHMARK(BM_Baseline_OneHandOff)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// Frames from the master to a listener on the peer's bus, the writer kept at
// most half a receive queue ahead: the streaming rate of this network, one
// iteration per 10 000 frames.
void BM_StreamToPeer(benchmark::State& state)
{
    CBenchNetwork& n = network();
    const Zub::CCANMsg frame(STREAM_ID, 8);
    for (auto _ : state) {
        const long before = n.stream.received.load(std::memory_order_acquire);
        for (long i = 0; i < STREAM_FRAMES; ++i) {
            if (i % 128 == 0)
                while (n.stream.received.load(std::memory_order_acquire) - before < i - 512)
                    std::this_thread::yield();
            n.net.master().writeMsg(frame);
        }
        while (n.stream.received.load(std::memory_order_acquire) - before < STREAM_FRAMES)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * STREAM_FRAMES);
}
BENCHMARK(BM_StreamToPeer)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The three transfers, run against whichever node client talks to. A
// failure ends the run: the library allows one error report per run, and a
// run that goes on after it is no measurement.
void expeditedReads(benchmark::State& state, Zub::CSDOClient& client)
{
    for (auto _ : state) {
        unsigned int value = 0;
        if (client.readObjDicEntry(&value, 4, 0x1000, 0, true) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void segmentedUploads100k(benchmark::State& state, Zub::CSDOClient& client, unsigned short index)
{
    std::vector<unsigned char> buffer(10000);
    for (auto _ : state) {
        int result = 0;
        for (int i = 0; i < 10 && result == 0; ++i)
            result = client.readObjDicEntry(buffer.data(), 10000, index, 0, false);
        if (result != 0) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    // Ten initiates and 1429 segments per 10 000 bytes.
    state.counters["us_per_exchange"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 14300.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 100000);
}

void blockDownloads100k(benchmark::State& state, Zub::CSDOClient& client)
{
    const std::vector<unsigned char> data(50000, 0xA5);
    for (auto _ : state) {
        int result = 0;
        for (int i = 0; i < 2 && result == 0; ++i)
            result = client.blockWriteObjDicEntry(data.data(), 50000, 0x1F50, 1, false, nullptr);
        if (result != 0) {
            state.SkipWithError("block download failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 100000);
}

void BM_SdoExpeditedRead(benchmark::State& state)
{
    expeditedReads(state, network().client);
}
BENCHMARK(BM_SdoExpeditedRead)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_SdoSegmentedUpload100k(benchmark::State& state)
{
    segmentedUploads100k(state, network().client, 0x2001);
}
BENCHMARK(BM_SdoSegmentedUpload100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SdoBlockDownload100k(benchmark::State& state)
{
    blockDownloads100k(state, network().client);
}
// No repetitions: Debian's libbenchmark 1.7.1 crashes computing the
// aggregates of repetitions when the first one reported an error.
BENCHMARK(BM_SdoBlockDownload100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same transfers against the stack's own local node instead of the test
// peer, on a network of its own in the same process.
class CBenchLocalNode : public Zub::CSlaveDevice
{
public:
    CBenchLocalNode() : Zub::CSlaveDevice(PEER_ID)
    {
        addObjDicEntry(0x2201, 0, upload.data(), static_cast<std::uint32_t>(upload.size()), Zub::CANOPEN_DOMAIN,
                       Zub::ENDIAN_INSENSITIVE, Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_NONE);
        addObjDicEntry(0x1F50, 1, download.data(), static_cast<std::uint32_t>(download.size()), Zub::CANOPEN_DOMAIN,
                       Zub::ENDIAN_INSENSITIVE, Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_NONE);
    }
    std::vector<unsigned char> upload = std::vector<unsigned char>(10000, 0x5A);
    std::vector<unsigned char> download = std::vector<unsigned char>(50000, 0);
};

struct CLocalBenchNetwork
{
    CLocalBenchNetwork() : node(net.addNode<CBenchLocalNode>(5)), client(PEER_ID, 1000)
    {
        if (!net.startAndWaitForPreOperational(node))
            throw std::runtime_error("local node did not start");
        // Millions of frames pass: a record of them all would hold up the
        // master's dispatch thread as it grows, and the transfers time out.
        net.setRecording(false);
        net.master().addListener(client);
    }
    ~CLocalBenchNetwork() { net.master().removeListener(client); }

    ParloTest::CLocalNodeNetwork net;
    CBenchLocalNode& node;
    Zub::CSDOClient client;
};

CLocalBenchNetwork& localNetwork()
{
    static CLocalBenchNetwork instance;
    return instance;
}

void BM_LocalNodeSdoExpeditedRead(benchmark::State& state)
{
    expeditedReads(state, localNetwork().client);
}
BENCHMARK(BM_LocalNodeSdoExpeditedRead)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_LocalNodeSdoSegmentedUpload100k(benchmark::State& state)
{
    segmentedUploads100k(state, localNetwork().client, 0x2201);
}
BENCHMARK(BM_LocalNodeSdoSegmentedUpload100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LocalNodeSdoBlockDownload100k(benchmark::State& state)
{
    blockDownloads100k(state, localNetwork().client);
}
BENCHMARK(BM_LocalNodeSdoBlockDownload100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What a transfer should cost at the network's own speeds: each exchange a
// round trip at the expedited read's cost, streamed frames at the streaming
// rate.
void printModels(const OrxBench::CRatioReporter& r)
{
    const double hop = r.secondsPerIteration("BM_Baseline_OneHandOff/min_time:0.500/manual_time");
    const double frame = r.secondsPerIteration("BM_StreamToPeer/min_time:0.500") / STREAM_FRAMES;
    struct Node
    {
        const char* name;
        const char* read;
        const char* upload;
        const char* block;
    };
    const Node nodes[] = {
        {"test peer", "BM_SdoExpeditedRead/min_time:0.500", "BM_SdoSegmentedUpload100k/min_time:2.000",
         "BM_SdoBlockDownload100k/min_time:2.000"},
        {"local node", "BM_LocalNodeSdoExpeditedRead/min_time:0.500",
         "BM_LocalNodeSdoSegmentedUpload100k/min_time:2.000", "BM_LocalNodeSdoBlockDownload100k/min_time:2.000"},
    };
    for (const Node& node : nodes) {
        const double read = r.secondsPerIteration(node.read);
        const double upload = r.secondsPerIteration(node.upload);
        const double block = r.secondsPerIteration(node.block);
        if (read <= 0)
            continue;
        if (hop > 0)
            std::printf("model %s: expedited read %.1f us = %.2f x one hand-off (%.2f us)\n", node.name,
                        read * 1e6, read / hop, hop * 1e6);
        if (upload > 0)
            std::printf("model %s: segmented upload 100k %.1f ms = %.2f x %0.f exchanges at the read's cost "
                        "(%.1f ms)\n",
                        node.name, upload * 1e3, upload / (UPLOAD_EXCHANGES_100K * read), UPLOAD_EXCHANGES_100K,
                        UPLOAD_EXCHANGES_100K * read * 1e3);
        if (block > 0 && frame > 0) {
            const double model = BLOCK_ROUND_TRIPS_100K * read + BLOCK_FRAMES_100K * frame;
            std::printf("model %s: block download 100k %.1f ms = %.2f x (%0.f round trips + %0.f frames at "
                        "%.2f us: %.1f ms)\n",
                        node.name, block * 1e3, block / model, BLOCK_ROUND_TRIPS_100K, BLOCK_FRAMES_100K,
                        frame * 1e6, model * 1e3);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    OrxBench::CRatioReporter reporter({});
    reporter.afterRatios = printModels;
    return OrxBench::runWithReporter(argc, argv, reporter);
}
