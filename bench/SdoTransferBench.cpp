// SDO transfers between the master's client and a test peer on one simulated
// CAN bus, and the same against the stack's own local node, each beside the
// bare frame round trip of the same kind of bus, measured in the same
// process: 100 000 bytes by block download (two 50 000-byte transfers),
// 100 000 bytes by segmented upload (ten 10 000-byte transfers) and one
// expedited read.
#include "parlo/bus/CANListener.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/sdo/SDOClient.h"
#include "parlo/slave/SlaveDevice.h"
#include "tests/support/parlo/LocalNodeNetwork.h"
#include "tests/support/parlo/PeerNetwork.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr unsigned char PEER_ID = 5;
constexpr unsigned int PING_ID = 0x7E0;
constexpr unsigned int PONG_ID = 0x7E1;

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

struct CBenchNetwork
{
    CBenchNetwork() : net({PEER_ID}), client(PEER_ID, 1000), echo(net.peer(0).bus())
    {
        net.peer(0).bus().addListener(echo);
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
    }

    ParloTest::CPeerNetwork net;
    Zub::CSDOClient client;
    CEcho echo;
    CPongWaiter pong;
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
        net.recorder().setRecording(false);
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

} // namespace

BENCHMARK_MAIN();
