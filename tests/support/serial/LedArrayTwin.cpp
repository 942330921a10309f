/*
 * Answers object reads and writes from a table that maps index and sub-index to little-endian
 * bytes. The server thread comes in through the rix methods, while a test changes and inspects the
 * same table through the others, so each access holds m_mutex. The constructor fills the table
 * before it starts the server, so the first request already finds its objects. Reads are counted
 * and accepted writes are logged for the test to look at.
 */
#include "tests/support/serial/LedArrayTwin.h"

#include "parlo/objdic/SdoAbortCodes.h"
#include "tests/support/serial/TestRixServer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace OrxTest {

namespace {

// Takes the first byte as the lowest and ignores bytes after the fourth; a shorter entry is
// extended with zeros, so {0x34, 0x12} gives 0x1234.
std::uint32_t toValue(const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
        value |= std::uint32_t(bytes[i]) << (8 * i);
    return value;
}

} // namespace

CLedArrayTwin::CLedArrayTwin(unsigned short frameTimeoutMs)
{
    setEntry(0x1000, 0, 4, 0x000D0191u);
    setText(0x100A, 0, "LED array twin 2.0");
    setEntry(0x2003, 0, 2, 5);
    setEntry(0x2007, 0, 4, 0);
    setEntry(0x6100, 1, 2, 0);
    setEntry(0x6200, 1, 1, 0);
    for (std::uint8_t sub = 1; sub <= 3; ++sub)
        setEntry(0x6401, sub, 2, 0);
    setEntry(0x6412, 0, 4, 0);
    // Gives 2101h the value 12 and creates 6411h subs 1 to 12, besides the objects of two groups.
    setLayout({12}, 2);
    if (!m_line.ok())
        return;
    m_server.setRixAccessibleObject(this);
    m_server.setFrameTimeoutMsecs(frameTimeoutMs);
    if (m_server.openSerialConnection(m_line.firstPath().c_str(), 115200) != 0)
        return;
    m_server.startServerThread();
    m_serving = true;
}

CLedArrayTwin::~CLedArrayTwin()
{
    // The stop needs m_line to carry its last byte, so it runs here, while all members still
    // exist. The byte goes in on the second side, behind whatever the driver sent there.
    stopRixServerAtOnce(m_server, [this](const std::string& bytes) { return m_line.sendFromSecond(bytes); });
}

std::uint32_t CLedArrayTwin::key(std::uint16_t index, std::uint8_t subIndex)
{
    // The sub-index fills the low byte, so 6411h sub 2 becomes 0x641102 and the subs of one index
    // lie side by side in the map. eraseIndexLocked depends on that order.
    return std::uint32_t(index) << 8 | subIndex;
}

// The caller must hold m_mutex, which cannot be locked twice by one thread. The value is stored
// low byte first and cut to the width: 0x1234 with width 1 leaves 0x34.
void CLedArrayTwin::putLocked(std::uint16_t index, std::uint8_t subIndex, unsigned width, std::uint32_t value)
{
    std::vector<std::uint8_t> bytes(width);
    for (unsigned i = 0; i < width; ++i)
        bytes[i] = std::uint8_t(value >> (8 * i));
    m_entries[key(index, subIndex)] = bytes;
}

void CLedArrayTwin::eraseIndexLocked(std::uint16_t index)
{
    // The range runs from sub 0 up to and including sub FFh; for an index without entries both
    // bounds are equal and nothing is erased.
    m_entries.erase(m_entries.lower_bound(key(index, 0)), m_entries.upper_bound(key(index, 0xFF)));
}

// One lock spans the clearing and the rebuilding, so a request from the driver meets either the
// old layout or the whole new one. Entries that setEntry placed between 2100h and 22FFh, or under
// 6411h, are dropped too.
void CLedArrayTwin::setLayout(const std::vector<std::uint16_t>& bankSizes, std::uint16_t groups, bool groupObject)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (unsigned index = 0x2100; index <= 0x22FF; ++index)
        eraseIndexLocked(std::uint16_t(index));
    eraseIndexLocked(0x6411);

    unsigned channels = 0;
    for (std::size_t bank = 0; bank < bankSizes.size(); ++bank) {
        putLocked(std::uint16_t(0x2101 + bank), 0, 4, bankSizes[bank]);
        putLocked(0x2100, std::uint8_t(bank + 1), 4, 0);
        channels += bankSizes[bank];
    }
    // Channel numbers start at 0 and subs at 1, so channels 0 to 253 take subs 1 to 254.
    for (unsigned channel = 0; channel < channels && channel <= 253; ++channel)
        putLocked(0x6411, std::uint8_t(channel + 1), 4, 0);
    // Channels beyond 253 live in the bank objects, banks taken as equal.
    const unsigned perBank = bankSizes.empty() ? 0 : channels / unsigned(bankSizes.size());
    // With banks of 200 and 200, perBank is 200 and channel 254 falls to 2102h sub 55 (254 / 200 =
    // 1, 254 % 200 + 1 = 55). The test for a zero perBank keeps the division valid.
    for (unsigned channel = 254; perBank != 0 && channel < channels; ++channel)
        putLocked(std::uint16_t(0x2101 + channel / perBank), std::uint8_t(channel % perBank + 1), 4, 0);
    if (groupObject) {
        putLocked(0x2200, 0, 4, groups);
        for (unsigned group = 0; group < groups; ++group) {
            putLocked(0x2200, std::uint8_t(group + 1), 4, 0);
            putLocked(std::uint16_t(0x2201 + group), 0, 1, 254);
            for (unsigned sub = 1; sub <= 254; ++sub)
                putLocked(std::uint16_t(0x2201 + group), std::uint8_t(sub), 4, 0);
        }
    }
}

void CLedArrayTwin::setEntry(std::uint16_t index, std::uint8_t subIndex, unsigned width, std::uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    putLocked(index, subIndex, width, value);
}

void CLedArrayTwin::setValue(std::uint16_t index, std::uint8_t subIndex, std::uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(key(index, subIndex));
    // An entry that does not exist yet is created four bytes wide.
    putLocked(index, subIndex, it == m_entries.end() ? 4 : unsigned(it->second.size()), value);
}

void CLedArrayTwin::setText(std::uint16_t index, std::uint8_t subIndex, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The text is stored without a closing zero, so the entry's size is the number of its
    // characters.
    m_entries[key(index, subIndex)] = std::vector<std::uint8_t>(text.begin(), text.end());
}

void CLedArrayTwin::removeEntry(std::uint16_t index, std::uint8_t subIndex)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(key(index, subIndex));
}

std::optional<std::uint32_t> CLedArrayTwin::value(std::uint16_t index, std::uint8_t subIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(key(index, subIndex));
    if (it == m_entries.end())
        return std::nullopt;
    return toValue(it->second);
}

std::vector<CLedArrayTwin::SWrite> CLedArrayTwin::writes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

void CLedArrayTwin::clearWrites()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writes.clear();
}

int CLedArrayTwin::readCount(std::uint16_t index, std::uint8_t subIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_reads.find(key(index, subIndex));
    return it == m_reads.end() ? 0 : it->second;
}

int CLedArrayTwin::totalReads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int total = 0;
    for (const auto& entry : m_reads)
        total += entry.second;
    return total;
}

// An unknown object is refused and leaves no trace in the write log.
unsigned int CLedArrayTwin::rixWriteObjDicEntry(const void* data, unsigned short size, const Zub::CObjDicIndex& index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(key(index.index(), index.subIndex()));
    if (it == m_entries.end())
        return Zub::SDO_ABORT_NO_OBJECT;
    // Writes carry four bytes; a smaller entry takes its part.
    const std::size_t taken = std::min<std::size_t>(size, it->second.size());
    // As the low bytes come first, a two-byte entry written with 0x00012345 keeps 0x2345. A write
    // shorter than the entry leaves the upper bytes as they were.
    std::memcpy(it->second.data(), data, taken);
    // Logs the entry as it stands after the write, not the bytes that were sent.
    m_writes.push_back({index.index(), index.subIndex(), toValue(it->second)});
    return 0;
}

unsigned int CLedArrayTwin::rixReadObjDicEntry(void* buffer, unsigned short size, const Zub::CObjDicIndex& index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted before the lookup, so reads of a missing object show up in readCount as well.
    ++m_reads[key(index.index(), index.subIndex())];
    const auto it = m_entries.find(key(index.index(), index.subIndex()));
    if (it == m_entries.end())
        return Zub::SDO_ABORT_NO_OBJECT;
    // Clears up to four bytes first, so that an entry of one or two bytes reads as a zero-extended
    // 32-bit value instead of leaving old buffer contents above it.
    std::memset(buffer, 0, std::min<std::size_t>(size, 4));
    std::memcpy(buffer, it->second.data(), std::min<std::size_t>(size, it->second.size()));
    return 0;
}

unsigned int CLedArrayTwin::rixInitSegmentedRead(Zub::CRixDataTransfer& transfer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_reads[key(transfer.key.index(), transfer.key.subIndex())];
    const auto it = m_entries.find(key(transfer.key.index(), transfer.key.subIndex()));
    if (it == m_entries.end())
        return Zub::SDO_ABORT_NO_OBJECT;
    // The segments are served from this copy, so a setText during the transfer cannot mix old and
    // new text. There is one copy for the whole object, and the next initiated read replaces it.
    m_segmentSource = it->second;
    transfer.dataSize = std::uint32_t(m_segmentSource.size());
    return 0;
}

unsigned int CLedArrayTwin::rixReadSegment(Zub::CRixDataTransfer& transfer, void* buffer, unsigned char length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A segment that reaches past the end is refused as a whole: with 18 bytes of text, 16
    // transferred and 4 asked for, 20 exceeds 18.
    if (transfer.transferredBytes + length > m_segmentSource.size())
        return Zub::SDO_ABORT_UNSUPPORTED_ACCESS;
    std::memcpy(buffer, m_segmentSource.data() + transfer.transferredBytes, length);
    return 0;
}

} // namespace OrxTest
