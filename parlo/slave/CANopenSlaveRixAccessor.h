// Carries serial object accesses into a local node's SDO server and
// dictionary, so that they behave like SDO accesses over CAN. Owns the
// serial server that calls it.
#pragma once

#include "parlo/parlo_export.h"
#include "parlo/slave/RixAccessible.h"
#include "parlo/slave/RixServer.h"

#include <string>
#include <vector>

namespace Zub {

class CSDOServer;

class PARLO_EXPORT CCANopenSlaveRixAccessor : public IRixAccessible
{
public:
    explicit CCANopenSlaveRixAccessor(CSDOServer* sdoServer);
    ~CCANopenSlaveRixAccessor() override;

    CSDOServer* sdoServer() const { return m_sdoServer; }
    CRixServer* rixServer() { return &m_rixServer; }
    const std::string& deviceName() const { return m_deviceName; }
    void setDeviceName(const std::string& name) { m_deviceName = name; }

    // Opens the device at the baud rate and starts serving (-9 without a
    // device name); on an open channel only changes the baud rate.
    int startRixServer(unsigned int baudRate);

    unsigned int rixWriteObjDicEntry(const void* data, unsigned short size, const CObjDicIndex& key) override;
    unsigned int rixReadObjDicEntry(void* buffer, unsigned short size, const CObjDicIndex& key) override;
    unsigned int rixInitSegmentedRead(CRixDataTransfer& transfer) override;
    unsigned int rixReadSegment(CRixDataTransfer& transfer, void* buffer, unsigned char length) override;
    unsigned int rixInitSegmentedWrite(CRixDataTransfer& transfer) override;
    unsigned int rixWriteSegment(CRixDataTransfer& transfer, void* data, unsigned char length) override;

private:
    CSDOServer* m_sdoServer;
    CRixServer m_rixServer;
    // Received bytes of a segmented write; the value read by a segmented read.
    std::vector<std::uint8_t> m_buffer;
    std::string m_deviceName;
};

} // namespace Zub
