// Network scans of the bus (device type read at each node id) and boot-up
// detection (NMT reset broadcast, boot-up ids collected for a while).
#include "parlo/bus/CANopenBus.h"

#include "parlo/bus/BootupListener.h"
#include "parlo/bus/NetworkScanList.h"
#include "parlo/bus/NodeIdList.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/sdo/SDOClient.h"
#include "parlo/sdo/SdoClientTakeover.h"
#include "zub/ErrorCodes.h"
#include "zub/Guard.h"
#include "zub/Mutex.h"
#include "zub/PollingTimer.h"
#include "zub/Thread.h"

#include <memory>
#include <vector>

namespace Zub {

namespace {

constexpr unsigned short OBJ_DEVICE_TYPE = 0x1000;
// Exclusive bound: 127 is the highest node id.
constexpr int NODE_ID_LIMIT = 128;

} // namespace

// Probes one node id by reading its device type. An id that stays silent is a normal outcome, so
// the result is 0 with found false; a non-zero result means another error, and the callers end
// their scan on it.
int CCANopenBus::scanSingleDev(CSDOClient& client, CNetworkScanList& list, bool& found)
{
    found = false;
    int result;
    {
        // The inner block ends the takeover before the function returns, while the caller's client
        // still exists.
        CSdoClientTakeover takeover(*this, client);
        unsigned int deviceType = 0;
        result = client.readObjDicEntry(&deviceType, 4, OBJ_DEVICE_TYPE, 0, true);
        if (result == 0) {
            // The low seven bits of the client's identifier are the node id: 0x585 gives 5.
            list.addDevice(deviceType, static_cast<unsigned char>(client.getCanId() & 0x7F));
            found = true;
        } else if (result == -ZUB_ERR_SDO_TIMEOUT) {
            result = 0;
        } else {
            PARLO_TRACE_IF(StackDiag::TRACE_SCAN, "Error Scanning network");
        }
    }
    return result;
}

// Probes the ids one after another, both ends included; a lastId of 200 is cut to 127. The first
// error ends the scan, and devices found until then stay in the list. Each silent id costs its
// full time-out.
int CCANopenBus::scanNetwork(CNetworkScanList& list, INetworkScanEventHandler* handler, unsigned char firstId,
                             unsigned char lastId, unsigned int timeoutMs)
{
    (void)PARLO_CHECK(firstId < NODE_ID_LIMIT, "nFirstId < 128");
    (void)PARLO_CHECK(lastId < NODE_ID_LIMIT, "nLastId < 128");
    (void)PARLO_CHECK(firstId <= lastId, "nFirstId <= nLastId");
    // Ids of 128 and more name no CANopen node (and would reach other services).
    const int last = lastId < NODE_ID_LIMIT ? lastId : NODE_ID_LIMIT - 1;
    for (int id = firstId; id <= last; ++id) {
        CSDOClient client(static_cast<unsigned char>(id), timeoutMs);
        bool found = false;
        const int result = scanSingleDev(client, list, found);
        if (result != 0)
            return result;
        // Called on the scanning thread for silent ids too, so it can serve as progress.
        if (handler != nullptr)
            handler->handleScanEvent(static_cast<unsigned char>(id), found);
    }
    return 0;
}

int CCANopenBus::scanNetwork(CNetworkScanList& list, INetworkScanEventHandler*, INodeIdList* nodes,
                             unsigned int timeoutMs)
{
    if (nodes == nullptr)
        return 0;
    // A negative id ends the walk. The position is kept inside the list object, so nobody else may
    // step through it during the scan.
    for (short id = nodes->getFirstId(); id >= 0; id = nodes->getNextId()) {
        if (id >= NODE_ID_LIMIT)
            continue;
        CSDOClient client(static_cast<unsigned char>(id), timeoutMs);
        bool found = false;
        const int result = scanSingleDev(client, list, found);
        if (result != 0 && result != -ZUB_ERR_SDO_TIMEOUT)
            return result;
    }
    return 0;
}

// Starts the reads for all ids first and collects the answers afterwards, so silent nodes share
// one time-out instead of adding theirs up. Unlike lastId in scanNetwork(), endId is not probed
// itself: 1 and 10 cover nodes 1 to 9.
int CCANopenBus::scanNetworkFast(CNetworkScanList& list, INetworkScanEventHandler*, unsigned char firstId,
                                 unsigned char endId, unsigned int timeoutMs)
{
    // Members are destroyed in reverse order, so the takeover goes before the client it refers to.
    // They sit on the heap, so those references stay valid when the vector moves its probes.
    struct CProbe {
        std::unique_ptr<CSDOClient> client;
        std::unique_ptr<CSdoClientTakeover> takeover;
        std::unique_ptr<CRemoteObjDicEntry> entry;
        unsigned char id;
    };
    std::vector<CProbe> probes;
    int failed = 0;
    const int end = endId < NODE_ID_LIMIT ? endId : NODE_ID_LIMIT;
    for (int id = firstId; id < end; ++id) {
        CProbe probe;
        probe.id = static_cast<unsigned char>(id);
        probe.client.reset(new CSDOClient(probe.id, timeoutMs));
        probe.takeover.reset(new CSdoClientTakeover(*this, *probe.client));
        probe.entry.reset(new CRemoteObjDicEntry(4, OBJ_DEVICE_TYPE, 0));
        failed = probe.client->startAsyncObjDicRead(*probe.entry);
        // Stored even when the start failed, so the loop below also undoes this probe's takeover.
        probes.push_back(std::move(probe));
        if (failed != 0)
            break;
    }
    const std::uint64_t deadline = CPollingTimer::getMilliSec() + timeoutMs;
    for (CProbe& probe : probes) {
        // After a failed start no answers are collected: the list gets nothing, and the loop just
        // releases the probes.
        if (failed == 0) {
            const std::uint64_t now = CPollingTimer::getMilliSec();
            // With a time-out of 100 ms and 30 ms already spent, the next probe may wait 70 ms.
            // Past the deadline it is 0, as the unsigned difference would wrap to a huge wait.
            const unsigned int left = now < deadline ? static_cast<unsigned int>(deadline - now) : 0;
            // A time-out or an error here merely leaves the node out of the list; it does not
            // change the return value.
            if (probe.client->getAsyncReadResponse(*probe.entry, left, true) == 0)
                list.addDevice(probe.entry->toUint32(), probe.id);
        }
        probe.takeover.reset();
        probe.client.reset();
    }
    return failed;
}

int CCANopenBus::initDeviceDetection(bool commReset, bool nodeReset, IProgressMsgListener*)
{
    {
        // The boot-up listener fills the list on the dispatch thread.
        CGuard guard(busMutex());
        // Cleared and listening before the reset goes out, so that early boot-ups are neither lost
        // nor mixed with ids of a former run.
        detectedNodeIdList()->clear();
        if (!bootupListener()->isListening())
            setupBootupListener();
    }
    // A node reset takes precedence when both are asked for, as happens from
    // detectBootupDevices(), which passes commReset as true.
    if (nodeReset)
        return CRemoteNode::broadcastNMTRequest(NmtRequest::NMT_RESET_NODE, this);
    if (commReset)
        return CRemoteNode::broadcastNMTRequest(NmtRequest::NMT_RESET_COMMUNICATION, this);
    return 0;
}

void CCANopenBus::detectBootupDevices(bool nodeReset, unsigned int waitMs, IProgressMsgListener* progress)
{
    initDeviceDetection(true, nodeReset, progress);
    // Boot-ups come in while the nodes reset; the waiting time is the caller's.
    CThread::sleep(waitMs);
    // Ends the collecting; the ids gathered so far stay in the bus's list for
    // getDetectedNodeIdList().
    removeBootupListener();
}

// Resets the nodes, collects boot-ups for waitMs, then reads the device type of those that
// reported. A node that boots later than waitMs is not scanned.
int CCANopenBus::bootupAndDetectDevices(CNetworkScanList& list, INetworkScanEventHandler* handler,
                                        IProgressMsgListener* progress, bool nodeReset, unsigned int waitMs,
                                        unsigned int sdoTimeoutMs)
{
    detectBootupDevices(nodeReset, waitMs, progress);
    // A local list, so the scan does not step through the one the dispatch thread fills.
    CNodeIdListBitfield detected;
    getDetectedNodeIdList(detected);
    // No boot-up at all returns 0 like a successful scan; the caller can tell by the list, which
    // gained nothing.
    if (detected.size() == 0)
        return 0;
    return scanNetwork(list, handler, &detected, sdoTimeoutMs);
}

} // namespace Zub
