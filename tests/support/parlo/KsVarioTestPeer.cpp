/*
 * Fills a test SDO server with a multiplexed controller's objects and builds its frames;
 * serveKsVario describes both PDO mappings through serveMapping, then sets the channel values to
 * 0.
 */
#include "tests/support/parlo/KsVarioTestPeer.h"

#include "tests/support/parlo/TestSdoServer.h"

namespace ParloTest {

// Subs 1 to 8 are removed first, so a shorter list leaves no entry of the previous mapping behind.
void serveMapping(CTestSdoServer& server, unsigned short mappingIndex, const std::vector<unsigned int>& entries)
{
    for (unsigned char sub = 1; sub <= 8; ++sub)
        server.removeObject(mappingIndex, sub);
    server.setObject(mappingIndex, 0, {static_cast<unsigned char>(entries.size())});
    unsigned char sub = 1;
    for (unsigned int entry : entries)
        server.setU32(mappingIndex, sub++, entry);
}

void serveKsVario(CTestSdoServer& server, unsigned char channels)
{
    const unsigned int id = server.nodeId();
    server.setU32(0x1400, 1, 0x200 + id);
    server.setObject(0x1400, 2, {0xFE});
    // Each entry packs index, sub-index and bit length: 24760110h is 2476h sub 1 with 16 bits.
    serveMapping(server, 0x1600, {0x2FFE0010, 0x24760110, 0x25DF0110});
    server.setU32(0x1800, 1, 0x180 + id);
    server.setObject(0x1800, 2, {0xFE});
    server.setU16(0x1800, 3, 0);
    serveMapping(server, 0x1A00, {0x2FFE0010, 0x24C00110, 0x24D60110});
    for (unsigned short index : {0x2476, 0x24BF, 0x24C0, 0x24C5, 0x24D6, 0x25DF, 0x25C2}) {
        server.setObject(index, 0, {channels});
        for (unsigned char sub = 1; sub <= channels; ++sub)
            server.setU16(index, sub, 0);
    }
    server.setObject(0x25C4, 0, {7});
    for (unsigned char sub = 1; sub <= 7; ++sub)
        server.setU16(0x25C4, sub, 0);
    server.setU16(0x22D4, 0, 0);
    // One object serves two channels, rounded up: three channels give 23A4h and 23A6h.
    for (unsigned int pair = 0; pair < (channels + 1u) / 2; ++pair)
        server.setU16(static_cast<unsigned short>(0x23A4 + 2 * pair), 0, 0);
}

// The data length is the number of bytes, at most eight for a classic CAN frame.
Zub::CCANMsg ksVarioFrame(unsigned int canId, const std::vector<unsigned char>& bytes)
{
    Zub::CCANMsg frame(canId, static_cast<unsigned char>(bytes.size()));
    unsigned char i = 0;
    for (unsigned char byte : bytes)
        frame[i++] = byte;
    return frame;
}

} // namespace ParloTest
