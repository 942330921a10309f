#include "parlo/master/CANopenMaster.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/bus/CyclMsgProducer.h"
#include "parlo/bus/NetworkScanList.h"
#include "parlo/bus/NodeIdList.h"
#include "parlo/common/StackDiag.h"
#include "parlo/controller/CANController.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/device/RemoteDeviceRegistry.h"
#include "parlo/lss/LSSMaster.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/slave/NmtSlave.h"
#include "parlo/slave/SlaveDevice_p.h"
#include "zub/ErrorCodes.h"
#include "zub/Thread.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Zub {

namespace {
constexpr unsigned int NODE_ID_COUNT = 128;
constexpr unsigned int SCAN_SDO_TIMEOUT_MS = 20;
// Time the bus threads and the node's timers get to finish after the bus closed.
constexpr unsigned int CLOSE_SETTLE_MS = 200;
constexpr unsigned short DEFAULT_KBIT = 1000;
} // namespace

class CCANopenMasterPrivate : public CSlaveDevicePrivate, public IRemoteDeviceRegistry
{
public:
    std::unique_ptr<CCANopenBus> bus;
    std::unique_ptr<CSyncProducer> sync;
    // Not owned: devices belong to whoever registered them; each tells the
    // table when it goes first. Under devicesMutex, as a device may go on
    // any thread.
    mutable std::mutex devicesMutex;
    CRemoteDevice* devices[NODE_ID_COUNT] = {};
    std::unique_ptr<CNetworkScanList> scanList;
    std::unique_ptr<CNodeIdListBitfield> registered;
    std::unique_ptr<CLSSMaster> lss;
    bool shutDown = false;
    // Whether the device thread ran when the bus last closed.
    std::atomic<bool> processedBeforeClosing{false};

    bool onBusClosing() override
    {
        processedBeforeClosing = thread && thread->isActive();
        return CSlaveDevicePrivate::onBusClosing();
    }

    // A bit-rate change opened the bus again as the same connection: the
    // node runs on from where the closing stopped it, at the new rate.
    void bitRateChanged(eBaudRate rate)
    {
        {
            CObjDicAccessGuard guard(q->objectDictionary());
            bitRate = CANBaudRate::toKBitInteger(rate, DEFAULT_KBIT);
        }
        if (processedBeforeClosing.exchange(false))
            q->startProcessing(CSlaveDevice::DEVICE_THREAD);
    }

    // Empties the slot and takes its device off the master's bus.
    void unregister(unsigned int slot)
    {
        CRemoteDevice* device;
        {
            std::lock_guard<std::mutex> lock(devicesMutex);
            device = devices[slot];
            devices[slot] = nullptr;
            registered->removeId(static_cast<unsigned char>(slot));
        }
        if (device == nullptr)
            return;
        device->setRegistry(nullptr);
        leaveBus(*device);
    }

    // Outside the table's lock: leaving the bus waits for "CAN Event",
    // whose handlers may look devices up.
    void leaveBus(CRemoteDevice& device)
    {
        if (device.getBus() != bus.get())
            return;
        device.removeListenersFromBus();
        bus->removeListener(device);
    }

    void remoteDeviceDestroyed(CRemoteDevice& device) override
    {
        {
            std::lock_guard<std::mutex> lock(devicesMutex);
            for (unsigned int slot = 0; slot < NODE_ID_COUNT; ++slot)
                if (devices[slot] == &device) {
                    devices[slot] = nullptr;
                    registered->removeId(static_cast<unsigned char>(slot));
                }
        }
        leaveBus(device);
    }

    CRemoteDevice* deviceAt(unsigned int slot) const
    {
        std::lock_guard<std::mutex> lock(devicesMutex);
        return devices[slot];
    }
};

CCANopenMaster::CCANopenMaster(CCANopenBus* bus, ICANController* controller)
    : CSlaveDevice(std::make_unique<CCANopenMasterPrivate>(), DEFAULT_MASTER_NODE_ID)
{
    CCANopenMasterPrivate* m = masterData();
    m->bus.reset(bus != nullptr ? bus : new CCANopenBus);
    m->registered = std::make_unique<CNodeIdListBitfield>();
    m->lss = std::make_unique<CLSSMaster>(m->bus.get());
    if (controller != nullptr)
        m->bus->setController(controller);
    m->scanList = std::make_unique<CNetworkScanList>();
    m->bus->addListener(*m->lss);
    m->bus->addListener(*this);
    m->bus->bitRateChanged.connect(m, &CCANopenMasterPrivate::bitRateChanged);
}

CCANopenMaster::~CCANopenMaster()
{
    CCANopenMasterPrivate* m = masterData();
    m->bus->bitRateChanged.disconnect(m);
    shutDownNetwork();
    // Devices may outlive the master; none may keep the bus that goes now,
    // nor may the node's own listeners.
    removeAllDevices();
    m->bus->removeListener(*NMTSlave());
    m->bus->removeListener(*m->lss);
    m->bus->removeListener(*this);
    std::unique_ptr<ICANController> controller(m->bus->CANController());
    m->bus.reset();
    controller.reset();
    m->scanList.reset();
    m->registered.reset();
    m->lss.reset();
}

void CCANopenMaster::shutDownNetwork()
{
    CCANopenMasterPrivate* m = masterData();
    if (m->shutDown)
        return;
    m->shutDown = true;
    closeNetwork();
    // Closing stopped the device thread only when the bus ran.
    stopProcessing();
}

CCANopenMasterPrivate* CCANopenMaster::masterData() const
{
    return static_cast<CCANopenMasterPrivate*>(const_cast<CCANopenMaster*>(this)->d_func());
}

int CCANopenMaster::connect(eBaudRate rate, bool preOperational)
{
    CCANopenMasterPrivate* m = masterData();
    {
        CObjDicAccessGuard guard(objectDictionary());
        m->bitRate = CANBaudRate::toKBitInteger(rate, DEFAULT_KBIT);
    }
    int result = m->bus->connectToNetwork(rate);
    if (result != 0)
        return result;
    setBus(m->bus.get());
    // The bus's closing stopped the thread of an earlier connection.
    startProcessing(DEVICE_THREAD);
    if (preOperational) {
        result = broadcastNMTRequest(NmtRequest::NMT_ENTER_PREOPERATIONAL);
        if (result != 0)
            return result;
    }
    return 0;
}

int CCANopenMaster::disconnect()
{
    return closeNetwork();
}

int CCANopenMaster::closeNetwork()
{
    CCANopenMasterPrivate* m = masterData();
    disableSync();
    stopHeartbeat();
    // Closing stops the device thread through the node's closing slot.
    const int result = m->bus->close();
    // Until then the thread may have started the heartbeat again.
    stopHeartbeat();
    CThread::sleep(CLOSE_SETTLE_MS);
    return result;
}

int CCANopenMaster::broadcastNMTRequest(NmtRequest::eNmtCmdId command)
{
    CCANopenMasterPrivate* m = masterData();
    const int result = CRemoteNode::broadcastNMTRequest(command, m->bus.get());
    if (result != 0)
        return result;
    {
        // Under the table's lock: a device going meanwhile waits. The master's
        // own id is not visited: a device filed there is no node of its own.
        std::lock_guard<std::mutex> lock(m->devicesMutex);
        for (unsigned int id = 0; id < NODE_ID_COUNT - 1; ++id)
            if (m->devices[id] != nullptr)
                m->devices[id]->notifyNMTRequestTransmission(command);
    }
    NMTSlave()->processNmtRequest(command);
    return 0;
}

void CCANopenMaster::enableSync(unsigned int periodMs)
{
    // One producer per master: a second would send a second SYNC stream.
    disableSync();
    CCANopenMasterPrivate* m = masterData();
    m->sync = std::make_unique<CSyncProducer>(periodMs, this);
    m->sync->start();
}

void CCANopenMaster::disableSync()
{
    masterData()->sync.reset();
}

int CCANopenMaster::addDevice(CRemoteDevice& device, bool initialize)
{
    CCANopenMasterPrivate* m = masterData();
    const unsigned char id = device.getNodeId();
    if (!PARLO_CHECK(id <= DEFAULT_MASTER_NODE_ID, "rDev.getNodeId() <= 127"))
        return -ZUB_ERR_PARAM_RANGE;
    CRemoteDevice* const present = m->deviceAt(id);
    if (!PARLO_CHECK(!present, "!m_pDevices[rDev.getNodeId()]") && present != &device) {
        // The device replaced leaves the bus too, or its listeners would
        // stay filed on it after it left the table.
        m->unregister(id);
    }
    m->bus->addListener(device);
    int result = 0;
    if (initialize) {
        result = device.initCommParam();
        if (result == 0)
            result = device.initGuarding();
    }
    device.registerListenersToBus();
    {
        std::lock_guard<std::mutex> lock(m->devicesMutex);
        m->devices[id] = &device;
        m->registered->addId(id);
    }
    device.setRegistry(m);
    return result;
}

void CCANopenMaster::removeDevice(CRemoteDevice& device)
{
    CCANopenMasterPrivate* m = masterData();
    const unsigned char id = device.getNodeId();
    if (!PARLO_CHECK(id <= DEFAULT_MASTER_NODE_ID, "rDevice.getNodeId() <= 127"))
        return;
    // Another device filed under the same id keeps its place.
    if (m->deviceAt(id) != &device || device.getBus() != m->bus.get())
        return;
    m->unregister(id);
}

int CCANopenMaster::removeAllDevices()
{
    CCANopenMasterPrivate* m = masterData();
    // By slot, so a device whose node id changed since it was added goes too.
    for (unsigned int id = 0; id < NODE_ID_COUNT; ++id)
        if (m->deviceAt(id) != nullptr)
            m->unregister(id);
    return 0;
}

CRemoteDevice* CCANopenMaster::getDevice(unsigned char nodeId) const
{
    if (!PARLO_CHECK(nodeId <= DEFAULT_MASTER_NODE_ID, "NodeId <= 127"))
        return nullptr;
    return masterData()->deviceAt(nodeId);
}

int CCANopenMaster::initCommParamFromNetwork(unsigned char nodeId)
{
    if (!PARLO_CHECK(nodeId <= DEFAULT_MASTER_NODE_ID, "NodeId <= 127"))
        return -ZUB_ERR_PARAM_RANGE;
    CRemoteDevice* device = masterData()->deviceAt(nodeId);
    if (device == nullptr)
        return -ZUB_ERR_ENODEV;
    const int result = device->initCommParam();
    if (result >= 0)
        return device->initGuarding();
    return PARLO_REPORT_ERROR("Return code ", result);
}

int CCANopenMaster::initCommParamFromNetwork()
{
    INodeIdList* nodes = masterData()->registered.get();
    int result = 0;
    for (short id = nodes->getFirstId(); id >= 0; id = nodes->getNextId()) {
        result = initCommParamFromNetwork(static_cast<unsigned char>(id));
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return result;
}

int CCANopenMaster::scanNetwork(INetworkScanEventHandler* handler)
{
    CCANopenMasterPrivate* m = masterData();
    m->scanList->clear();
    return m->bus->scanNetwork(*m->scanList, handler, 0, DEFAULT_MASTER_NODE_ID, SCAN_SDO_TIMEOUT_MS);
}

CCANopenBus* CCANopenMaster::Bus() const
{
    return masterData()->bus.get();
}

CLSSMaster* CCANopenMaster::LSSMaster() const
{
    return masterData()->lss.get();
}

INodeIdList* CCANopenMaster::registeredNodes() const
{
    return masterData()->registered.get();
}

const CNetworkScanList* CCANopenMaster::getRemoteDevList() const
{
    return masterData()->scanList.get();
}

} // namespace Zub
