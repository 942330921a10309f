// An LED array on a serial line, for tests of the LED array driver: the
// serial object-access server of the stack answers on one side of two joined
// pseudo-terminals, the driver opens the other side (portPath). The array's
// objects are a table: device type 1000h, software version 100Ah (read in
// segments), retry pause 2003h, global 2007h, bank brightness 2100h, bank
// sizes 2101h + n (with the LED channels beyond 253 in their subs), groups
// 2200h, group tables 2201h + g, inputs 6100h and 6401h, outputs 6200h, LED
// channels 6411h and the multi-channel word 6412h. Other objects answer
// 06020000h. The table may be changed while the driver talks to it.
#pragma once

#include "parlo/slave/RixAccessible.h"
#include "parlo/slave/RixServer.h"
#include "tests/support/serial/JoinedPseudoTerminals.h"
#include "tests/support/serial/TestRixServer.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace OrxTest {

class CLedArrayTwin : public Zub::IRixAccessible
{
public:
    struct SWrite
    {
        std::uint16_t index;
        std::uint8_t subIndex;
        std::uint32_t value;
    };

    // The server's frame time-out (see TestRixServer.h).
    static constexpr unsigned short DefaultFrameTimeoutMs = TestRixFrameTimeoutMs;

    // A version-2 array: device type 000D0191h (digital and analog inputs),
    // one bank of 12 channels, 2 groups, retry pause 5 ms. Serves at once,
    // with the given frame time-out.
    explicit CLedArrayTwin(unsigned short frameTimeoutMs = DefaultFrameTimeoutMs);
    ~CLedArrayTwin() override;
    CLedArrayTwin(const CLedArrayTwin&) = delete;
    CLedArrayTwin& operator=(const CLedArrayTwin&) = delete;

    bool ok() const { return m_serving; }
    // The port the driver opens.
    const std::string& portPath() const { return m_line.secondPath(); }

    // Replaces the channel objects: one 2101h + n per bank size, LED channel
    // objects for the sum of them, groups (2200h only when groupObject).
    void setLayout(const std::vector<std::uint16_t>& bankSizes, std::uint16_t groups,
                   bool groupObject = true);
    // An entry of width bytes (1, 2 or 4), created or replaced.
    void setEntry(std::uint16_t index, std::uint8_t subIndex, unsigned width, std::uint32_t value);
    // The value of an existing entry, keeping its width.
    void setValue(std::uint16_t index, std::uint8_t subIndex, std::uint32_t value);
    void setText(std::uint16_t index, std::uint8_t subIndex, const std::string& text);
    void removeEntry(std::uint16_t index, std::uint8_t subIndex);
    std::optional<std::uint32_t> value(std::uint16_t index, std::uint8_t subIndex) const;

    std::vector<SWrite> writes() const;
    void clearWrites();
    // Reads of one object, whole or initiated in segments.
    int readCount(std::uint16_t index, std::uint8_t subIndex) const;
    int totalReads() const;

    unsigned int rixWriteObjDicEntry(const void* data, unsigned short size, const Zub::CObjDicIndex& key) override;
    unsigned int rixReadObjDicEntry(void* buffer, unsigned short size, const Zub::CObjDicIndex& key) override;
    unsigned int rixInitSegmentedRead(Zub::CRixDataTransfer& transfer) override;
    unsigned int rixReadSegment(Zub::CRixDataTransfer& transfer, void* buffer, unsigned char length) override;

private:
    static std::uint32_t key(std::uint16_t index, std::uint8_t subIndex);
    void putLocked(std::uint16_t index, std::uint8_t subIndex, unsigned width, std::uint32_t value);
    void eraseIndexLocked(std::uint16_t index);

    // Declared before the server, whose thread uses them until it is stopped.
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, std::vector<std::uint8_t>> m_entries;
    std::map<std::uint32_t, int> m_reads;
    std::vector<SWrite> m_writes;
    std::vector<std::uint8_t> m_segmentSource;
    CJoinedPseudoTerminals m_line;
    Zub::CRixServer m_server;
    bool m_serving = false;
};

} // namespace OrxTest
