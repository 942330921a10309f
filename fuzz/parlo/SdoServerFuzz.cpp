// Fuzz target: request frames into the SDO server of a local node that holds
// every kind of entry (numbers, strings, a domain without buffer, write-only,
// constants, an entry whose write hook refuses values).
//
// Input: records of 9 bytes, a control byte and eight data bytes. Control
// bits 0-3: the frame's length (above 8: 8); bit 7: the block time-out
// passes before the frame. Checked after every frame: an answer is one
// 8-byte frame on 585h; a refused request (abort answer, or none) changed no
// value; read-only values never change; the hook's limit holds; a time-out
// aborts once.
#include "fuzz/parlo/FuzzTargets.h"

#include "parlo/sdo/SDOServerBlockTransferHandler.h"
#include "tests/parlo/sdo/SdoServerTestPeer.h"

#include <cstring>
#include <vector>

namespace {

using ParloTest::CRecordingSdoServer;

std::vector<std::uint8_t> writableValues(const CRecordingSdoServer& server)
{
    std::vector<std::uint8_t> bytes;
    auto add = [&bytes](const void* data, std::size_t size) {
        const auto* b = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), b, b + size);
    };
    add(&server.u16, sizeof(server.u16));
    add(&server.u32, sizeof(server.u32));
    add(server.text, sizeof(server.text));
    add(&server.u64, sizeof(server.u64));
    add(&server.writeOnly, sizeof(server.writeOnly));
    add(&server.guardedValue, sizeof(server.guardedValue));
    add(server.domain.received.data(), server.domain.received.size());
    bytes.push_back(static_cast<std::uint8_t>(server.domain.received.size()));
    return bytes;
}

bool readOnlyIntact(const CRecordingSdoServer& server)
{
    if (std::memcmp(server.shortText, "ABCDEFG", 7) != 0)
        return false;
    Zub::CLocalObjDictionary* dictionary = server.objectDictionary();
    std::uint32_t constant = 0;
    dictionary->readData(dictionary->findObjDicEntry(0x2007, 0), &constant, 4);
    std::uint64_t wide = 0;
    dictionary->readData(dictionary->findObjDicEntry(0x2008, 0), &wide, 8);
    return constant == 0xCAFE && wide == 0x12345678;
}

// Answers after which a value may have changed.
bool isStoringAnswer(std::uint8_t command)
{
    return command == 0x60 || command == 0x20 || command == 0x30 || command == 0xA1;
}

} // namespace

bool ParloFuzz::sdoServer(const std::uint8_t* data, std::size_t size)
{
    CRecordingSdoServer server;
    server.setDomainSizeLimit(4096);
    for (std::size_t offset = 0; offset + 9 <= size; offset += 9) {
        const std::uint8_t control = data[offset];
        if (control & 0x80) {
            const bool inProgress = server.blockTransferHandler()->state() != Zub::BLOCK_IDLE;
            const bool aborted = server.abortBlockTransferOnTimeout();
            const auto sent = server.takeSent();
            if (aborted != inProgress || sent.size() != (aborted ? 1u : 0u))
                return false;
            if (aborted && (sent[0][0] != 0x80 || sent[0][4] != 0x00 || sent[0][6] != 0x04 || sent[0][7] != 0x05))
                return false;
            if (server.abortBlockTransferOnTimeout() || !server.takeSent().empty())
                return false;
        }
        const unsigned char length = static_cast<unsigned char>(std::min(control & 0x0F, 8));
        std::vector<std::uint8_t> frame(data + offset + 1, data + offset + 1 + length);
        const bool clientAbort = (frame.empty() ? 0 : frame[0] >> 5) == 4
            && server.blockTransferHandler()->state() != Zub::BLOCK_RECEIVING;

        const std::vector<std::uint8_t> before = writableValues(server);
        server.receive(frame);
        const auto sent = server.takeSent();
        if (sent.size() > 1)
            return false;
        if (clientAbort && !sent.empty())
            return false;
        if (!sent.empty() && (sent[0].getID() != 0x585u || sent[0].getDataLen() != 8))
            return false;
        const bool changed = writableValues(server) != before;
        if (changed && (sent.empty() || !isStoringAnswer(sent[0][0])))
            return false;
        if (!readOnlyIntact(server) || server.guardedValue >= 100)
            return false;
    }
    return true;
}

#ifdef ORLIX_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!ParloFuzz::sdoServer(data, size))
        __builtin_trap();
    return 0;
}
#endif
