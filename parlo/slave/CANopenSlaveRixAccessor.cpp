/*
 * Answers object reads and writes from the serial side by turning them into calls on the SDO
 * server. Reads and writes of one to four bytes become a single SDO request frame; other write
 * sizes are handed over whole. Segmented transfers go through the one member buffer: the init call
 * fills or sizes it, and each segment call then copies at the offset in the transfer record, which
 * the caller has to advance. Both directions share that buffer, so a successful init replaces what
 * an earlier transfer left there. The object access methods return 0 or an SDO abort code.
 */
#include "parlo/slave/CANopenSlaveRixAccessor.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/objdic/LocalObjDicEntry.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/sdo/SDOServer.h"
#include "parlo/sdo/SDOServerDownload_p.h"
#include "zub/ErrorCodes.h"

#include <cstring>

namespace Zub {

namespace {

CCANMsg sdoRequest(std::uint8_t command, const CObjDicIndex& key)
{
    CCANMsg request(0, 8);
    request[0] = command;
    // The index goes low byte first, as in an SDO frame: 1017h is sent as 17h, 10h.
    request[1] = static_cast<std::uint8_t>(key.index() & 0xFF);
    request[2] = static_cast<std::uint8_t>(key.index() >> 8);
    request[3] = key.subIndex();
    return request;
}

} // namespace

CCANopenSlaveRixAccessor::CCANopenSlaveRixAccessor(CSDOServer* sdoServer) : m_sdoServer(sdoServer)
{
    m_rixServer.setRixAccessibleObject(this);
}

CCANopenSlaveRixAccessor::~CCANopenSlaveRixAccessor()
{
    // The serving thread uses this object's buffer, which members destroyed
    // in reverse order would free before the server stops that thread.
    m_rixServer.stopServerThread();
}

int CCANopenSlaveRixAccessor::startRixServer(unsigned int baudRate)
{
    if (m_deviceName.empty())
        return -ZUB_ERR_EBADF;
    if (m_rixServer.isConnected()) {
        m_rixServer.changeBaudRate(baudRate);
        return 0;
    }
    const int rc = m_rixServer.openSerialConnection(m_deviceName.c_str(), baudRate);
    if (rc < 0)
        return PARLO_REPORT_ERROR("Return code ", rc);
    // A positive code is passed on unreported, and as with a negative one no serving thread is
    // started.
    if (rc > 0)
        return rc;
    m_rixServer.startServerThread();
    return 0;
}

unsigned int CCANopenSlaveRixAccessor::rixReadObjDicEntry(void* buffer, unsigned short size, const CObjDicIndex& key)
{
    if (m_sdoServer == nullptr || buffer == nullptr)
        return SDO_ABORT_GENERAL;
    CCANMsg response;
    const std::uint32_t abort = m_sdoServer->processSideSdo(sdoRequest(0x40, key), response);
    if (abort != 0)
        return abort;
    std::uint8_t value[4] = {0, 0, 0, 0};
    // An expedited answer says how many of its bytes carry the value.
    const std::uint8_t command = response[0];
    // For example, command 4Bh has both low bits set and 2 in bits 2-3, so 4 - 2 = 2 bytes are
    // used.
    unsigned int used = 4;
    if ((command & 0x03) == 0x03)
        used = 4 - ((command >> 2) & 0x03);
    for (unsigned int i = 0; i < used; ++i)
        value[i] = response[4 + i];
    // Copies no more than the caller's buffer holds. Bytes beyond the value are zero, so a
    // two-byte value read into four bytes is padded with zeros.
    std::memcpy(buffer, value, size < 4 ? size : 4);
    return 0;
}

unsigned int CCANopenSlaveRixAccessor::rixWriteObjDicEntry(const void* data, unsigned short size,
                                                           const CObjDicIndex& key)
{
    if (m_sdoServer == nullptr || (data == nullptr && size > 0))
        return SDO_ABORT_GENERAL;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // One request frame has room for four data bytes, and its size field cannot express a length
    // of 0, so both other cases bypass it.
    if (size > 4 || size == 0)
        return m_sdoServer->writeWholeValue(key, bytes, size);
    // Four bytes without a size: an entry smaller than that takes what it
    // needs, as ASCII writes always carry four.
    const std::uint8_t command
        = size == 4 ? 0x22 : static_cast<std::uint8_t>(0x23 | ((4 - size) << 2));
    // The command carries the number of unused bytes in bits 2-3: two bytes give 23h | (2 << 2) =
    // 2Bh, one byte gives 2Fh.
    CCANMsg request = sdoRequest(command, key);
    for (unsigned short i = 0; i < size; ++i)
        request[4 + i] = bytes[i];
    CCANMsg response;
    return m_sdoServer->processSideSdo(request, response);
}

unsigned int CCANopenSlaveRixAccessor::rixInitSegmentedRead(CRixDataTransfer& transfer)
{
    if (m_sdoServer == nullptr)
        return SDO_ABORT_GENERAL;
    // The value is read once, whole; the segments come from that copy.
    const std::uint32_t abort = m_sdoServer->readWholeValue(transfer.key, m_buffer);
    if (abort != 0)
        return abort;
    transfer.entry = m_sdoServer->findObjDicEntry(transfer.key);
    // The size comes from the copy just read, so the announced length and the bound checked for
    // each segment agree.
    transfer.dataSize = static_cast<std::uint32_t>(m_buffer.size());
    return 0;
}

unsigned int CCANopenSlaveRixAccessor::rixReadSegment(CRixDataTransfer& transfer, void* buffer,
                                                      unsigned char length)
{
    // The offset is tested first because the unsigned subtraction would wrap if it lay past the
    // end. With 10 bytes and offset 7, a length of 3 passes and 4 is refused.
    if (transfer.transferredBytes > m_buffer.size() || length > m_buffer.size() - transfer.transferredBytes)
        return SDO_ABORT_GENERAL;
    std::memcpy(buffer, m_buffer.data() + transfer.transferredBytes, length);
    return 0;
}

unsigned int CCANopenSlaveRixAccessor::rixInitSegmentedWrite(CRixDataTransfer& transfer)
{
    if (m_sdoServer == nullptr)
        return SDO_ABORT_GENERAL;
    CLocalObjDicEntry* entry = m_sdoServer->findObjDicEntry(transfer.key);
    if (entry == nullptr)
        return m_sdoServer->missingEntryAbort(transfer.key.index());
    if (!entry->isWritable())
        return SDO_ABORT_READ_ONLY;
    // Announced sizes are bounded by the entry, never taken from the line.
    const SdoDownload::Capacity capacity = SdoDownload::capacityOf(*entry, m_sdoServer->domainSizeLimit());
    // Checked before the buffer is sized, so a refused size allocates nothing and leaves the
    // buffer as it was.
    if (const std::uint32_t abort = SdoDownload::checkIndicatedSize(*entry, capacity, transfer.dataSize))
        return abort;
    transfer.entry = entry;
    m_buffer.assign(transfer.dataSize, 0);
    return 0;
}

unsigned int CCANopenSlaveRixAccessor::rixWriteSegment(CRixDataTransfer& transfer, void* data,
                                                       unsigned char length)
{
    if (transfer.transferredBytes > m_buffer.size() || length > m_buffer.size() - transfer.transferredBytes)
        return SDO_ABORT_LENGTH_TOO_HIGH;
    std::memcpy(m_buffer.data() + transfer.transferredBytes, data, length);
    // The offset does not yet include this segment. For 10 bytes sent as 7 and 3, 0 + 7 < 10 only
    // stores, while 7 + 3 = 10 goes on to write. The server therefore gets the value in one piece,
    // and a transfer broken off earlier writes nothing.
    if (transfer.transferredBytes + length < m_buffer.size())
        return 0;
    return m_sdoServer->writeWholeValue(transfer.key, m_buffer.data(), static_cast<std::uint32_t>(m_buffer.size()));
}

} // namespace Zub
