// SDO transfers to the stack's own local node that time out again and again
// while the node keeps answering, with busy threads competing for the
// processors: late answers of an abandoned transfer meet the client's next
// one. Nothing may be shared unguarded between the caller's thread and the
// bus threads (the race detector watches), and the client recovers.
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/sdo/SDOClient.h"
#include "parlo/slave/SlaveDevice.h"
#include "tests/support/parlo/LocalNodeNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr unsigned char NODE = 5;

class CBulkNode : public Zub::CSlaveDevice
{
public:
    CBulkNode() : Zub::CSlaveDevice(NODE)
    {
        addObjDicEntry(0x2201, 0, upload.data(), static_cast<std::uint32_t>(upload.size()), Zub::CANOPEN_DOMAIN,
                       Zub::ENDIAN_INSENSITIVE, Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_NONE);
        addObjDicEntry(0x1F50, 1, download.data(), static_cast<std::uint32_t>(download.size()),
                       Zub::CANOPEN_DOMAIN, Zub::ENDIAN_INSENSITIVE, Zub::OBJDIC_ACCESS_READ_WRITE,
                       Zub::OBJDIC_PDO_MAPPING_NONE);
    }
    std::vector<unsigned char> upload = std::vector<unsigned char>(3000, 0x5A);
    std::vector<unsigned char> download = std::vector<unsigned char>(20000, 0);
};

// Threads that keep the processors busy while they live.
class CBusyLoad
{
public:
    explicit CBusyLoad(unsigned int threads)
    {
        for (unsigned int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                while (!m_stop)
                    m_spins.fetch_add(1, std::memory_order_relaxed);
            });
    }
    ~CBusyLoad()
    {
        m_stop = true;
        for (auto& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned long> m_spins{0};
    std::vector<std::thread> m_threads;
};

TEST(SdoTimeoutUnderLoadTest, TransfersThatTimeOutWhileTheNodeAnswersLeaveTheClientSound)
{
    ParloTest::CLocalNodeNetwork net;
    CBulkNode& node = net.addNode<CBulkNode>(5);
    ASSERT_TRUE(net.startAndWaitForPreOperational(node));
    Zub::CSDOClient client(NODE, 1000);
    net.master().addListener(client);

    const std::vector<unsigned char> data(20000, 0xA5);
    std::vector<unsigned char> buffer(3000);
    {
        CBusyLoad load(2);
        for (unsigned int round = 0; round < 40; ++round) {
            // From 1 ms, which hardly any answer meets, to 40 ms, with which
            // transfers end anywhere from their first to their last answer.
            client.setSdoTransferTimeout(1 + (round * 7) % 40);
            const int written = client.blockWriteObjDicEntry(data.data(), 20000, 0x1F50, 1, false, nullptr);
            EXPECT_LE(written, 0);
            const int read = client.readObjDicEntry(buffer.data(), 3000, 0x2201, 0, false);
            EXPECT_LE(read, 0);
        }
    }

    // With time enough, both kinds of transfer work again. Late answers of
    // the abandoned transfers name the same object and may still spoil the
    // first attempt; the next one finds the line quiet.
    client.setSdoTransferTimeout(3000);
    int written = -1;
    for (int attempt = 0; attempt < 3 && written != 0; ++attempt)
        written = client.blockWriteObjDicEntry(data.data(), 20000, 0x1F50, 1, false, nullptr);
    EXPECT_EQ(0, written);
    {
        Zub::CObjDicAccessGuard guard(node.objectDictionary());
        EXPECT_EQ(data, node.download);
    }
    EXPECT_EQ(0, client.readObjDicEntry(buffer.data(), 3000, 0x2201, 0, false));
    EXPECT_EQ(std::vector<unsigned char>(3000, 0x5A), buffer);
    net.master().removeListener(client);
}

} // namespace
