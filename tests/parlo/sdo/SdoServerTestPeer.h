// An SDO server with every kind of entry that records the frames it sends,
// for frame-by-frame tests of the server and its fuzz target.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/objdic/SdoTransferData.h"
#include "parlo/sdo/SDOServer.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace ParloTest {

// Keeps the bytes written into an entry that has no buffer of its own.
class CDomainSink : public Zub::IRemotelyAccessible
{
public:
    // Adds nothing here: the server's constructor adds the entry itself and names this object as
    // its handler.
    void registerObjDicEntries(Zub::CLocalObjDictionary&) override {}
    void sdoWriteData(Zub::CSdoTransferData& transfer) override
    {
        // The size comes from the transfer, not from the entry, which is registered with size 0.
        // Assigning replaces the earlier content, so after two writes only the bytes of the second
        // remain.
        const auto* bytes = static_cast<const std::uint8_t*>(transfer.writeParam->newData);
        received.assign(bytes, bytes + transfer.bufferSize);
    }
    std::vector<std::uint8_t> received;
};

// The entries are given the addresses of this object's own members, and the write callback is
// bound to this, so the object has to stay where it was built for as long as it serves.
class CRecordingSdoServer : public Zub::CSDOServer
{
public:
    static constexpr unsigned char NODE_ID = 5;

    CRecordingSdoServer() : Zub::CSDOServer(NODE_ID)
    {
        using namespace Zub;
        addObjDicEntry(0x2000, 0, &u16, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                       OBJDIC_PDO_MAPPING_BOTH);
        addObjDicEntry(0x2001, 0, &u32, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                       OBJDIC_PDO_MAPPING_NONE);
        // Seven bytes are too many for an expedited answer, which holds four, and exactly fill one
        // segment.
        addObjDicEntry(0x2002, 0, shortText, 7, CANOPEN_VISIBLE_STRING, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY,
                       OBJDIC_PDO_MAPPING_NONE);
        // Sixteen bytes take three segments in a segmented transfer: 7 + 7 + 2.
        addObjDicEntry(0x2003, 0, text, sizeof(text), CANOPEN_VISIBLE_STRING, ENDIAN_CANOPEN,
                       OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
        addObjDicEntry(0x2004, 0, &u64, 8, CANOPEN_UNSIGNED64, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                       OBJDIC_PDO_MAPPING_NONE);
        // No buffer and size 0: the bytes of a write end up in the domain member through its
        // sdoWriteData.
        addObjDicEntry(0x2005, 0, nullptr, 0, CANOPEN_DOMAIN, ENDIAN_INSENSITIVE, OBJDIC_ACCESS_READ_WRITE,
                       OBJDIC_PDO_MAPPING_NONE, &domain);
        addObjDicEntry(0x2006, 0, &writeOnly, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN, OBJDIC_ACCESS_WRITE_ONLY,
                       OBJDIC_PDO_MAPPING_NONE);
        addConstObjDicEntry(0x2007, 0, 0xCAFE, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY);
        addConstObjDicEntry(0x2008, 0, 0x12345678, CANOPEN_UNSIGNED64, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY);
        Zub::CLocalObjDicEntry* guarded = addObjDicEntry(0x2009, 0, &guardedValue, 1, CANOPEN_UNSIGNED8,
                                                         ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                                                         OBJDIC_PDO_MAPPING_NONE);
        guarded->setEntryWriteCallback(Zub::ObjDicEntryWriteCallback(this, &CRecordingSdoServer::belowHundred));
        // The literal has eight bytes with its terminator, but the array has room for the seven
        // letters only, so shortText must not be read as a C string.
        std::memcpy(shortText, "ABCDEFG", 7);
    }

    int writeCANMsg(const Zub::CCANMsg& frame) override
    {
        // Frame and time are added under one lock, so index i names the same frame in both lists.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.push_back(frame);
        m_sentAt.push_back(std::chrono::steady_clock::now());
        return 0;
    }

    // The frames sent so far, and forgets them.
    std::vector<Zub::CCANMsg> takeSent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Zub::CCANMsg> sent;
        // The swap empties m_sent, and the times are cleared under the same lock, so indexes for
        // sentAt start again at 0.
        sent.swap(m_sent);
        m_sentAt.clear();
        return sent;
    }
    // When the i-th of the frames not yet taken was sent.
    std::chrono::steady_clock::time_point sentAt(std::size_t i) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Throws std::out_of_range when fewer than i + 1 frames are waiting, for example after
        // takeSent.
        return m_sentAt.at(i);
    }
    std::size_t sentCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent.size();
    }

    // A request frame on the server's identifier.
    void receive(const std::vector<std::uint8_t>& bytes)
    {
        Zub::CCANMsg frame(rxCanId(), static_cast<unsigned char>(bytes.size()));
        for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
            frame[static_cast<unsigned char>(i)] = bytes[i];
        // Handled in the caller's thread, with no bus in between.
        processRxMsg(frame);
    }

    using Zub::CSDOServer::abortBlockTransferOnTimeout;

    std::uint16_t u16 = 0x1111;
    std::uint32_t u32 = 0x22222222;
    char shortText[7] = {};
    char text[16] = {};
    std::uint64_t u64 = 0x4444444444444444ull;
    std::uint32_t writeOnly = 6;
    std::uint8_t guardedValue = 1;
    CDomainSink domain;

private:
    // Takes 0 to 99 and stores the value itself before it returns true. With 99 the entry is
    // written; with 100 it is left as it was and the abort code is set.
    bool belowHundred(Zub::CLocalObjDicEntry* entry, Zub::CObjDicWriteParam& param)
    {
        const auto value = *static_cast<const std::uint8_t*>(param.newData);
        if (value >= 100) {
            param.abortCode = 0x06090030u;
            return false;
        }
        entry->writeData(param.newData);
        return true;
    }

    // Mutable because the const methods sentAt and sentCount lock it too.
    mutable std::mutex m_mutex;
    std::vector<Zub::CCANMsg> m_sent;
    std::vector<std::chrono::steady_clock::time_point> m_sentAt;
};

} // namespace ParloTest
