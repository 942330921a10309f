#include "parlo/device/RemoteDevice.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/ObjDicIndex.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/IdentityObject.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/LogicalDevice_p.h"
#include "parlo/device/ProcessDataImage.h"
#include "parlo/device/RemoteDeviceRegistry.h"
#include "parlo/emcy/EmcyErrCode.h"
#include "parlo/emcy/EmcyListener.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/guard/NodeStateListener.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "zub/ErrorCodes.h"
#include "zub/Guard.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace Zub {

namespace {
constexpr unsigned short OBJ_DEVICE_TYPE = 0x1000;

// Takes a listener off the bus it is filed on, if any.
void leaveBus(CCANListener& listener)
{
    CCANopenBus* bus = listener.getBus();
    if (bus != nullptr && bus->isListenerRegistered(&listener))
        bus->removeListener(listener);
}
} // namespace

class CRemoteDevicePrivate
{
public:
    // A copy, for the owner's set-up steps, which may take long.
    std::vector<CLogicalDevice*> logicalDeviceList() const
    {
        CGuard guard(logicalDevicesMutex);
        return logicalDevices;
    }

    // Runs fn on the logical device at position, if there is one, under the
    // list's lock: a logical device that goes waits until fn has returned.
    template <class Fn>
    void withLogicalDeviceAt(std::size_t position, Fn fn) const
    {
        CGuard guard(logicalDevicesMutex);
        if (position < logicalDevices.size())
            fn(logicalDevices[position]);
    }

    bool pdoMappingFromDevice = true;
    // Guards the identity cache against concurrent readers.
    std::mutex identityMutex;
    CIdentityObject identity;
    mutable CMutex deviceAccess;
    std::unique_ptr<CEmcyListener> emcyListener;
    std::unique_ptr<CProcessDataImage> image;
    std::atomic<bool> initialized{false};
    // Read on "CAN Event" while a logical device may go on another thread.
    // Recursive: a logical device's handler may ask for its siblings.
    mutable CMutex logicalDevicesMutex;
    std::vector<CLogicalDevice*> logicalDevices;
    // A driver may install the callback while the node runs.
    std::mutex procDataChangedMutex;
    CRemoteDevice::ProcDataChangeCallback procDataChanged;
    std::atomic<IRemoteDeviceRegistry*> registry{nullptr};
};

CRemoteDevice::CRemoteDevice(unsigned char nodeId)
    : CRemoteNode(nodeId)
    , d(new CRemoteDevicePrivate)
{
    d->emcyListener.reset(new CEmcyListener(this));
    d->image.reset(new CProcessDataImage(this));
}

CRemoteDevice::~CRemoteDevice()
{
    // Out of the master's table first, so that nothing reaches the device
    // through it any more.
    if (IRemoteDeviceRegistry* registry = d->registry.exchange(nullptr))
        registry->remoteDeviceDestroyed(*this);
    // "CAN Dispatch" must never hand a frame to a deleted listener, nor
    // "CAN Event" an EMCY to a deleted device.
    d->emcyListener->leaveBus();
    // Logical devices may outlive their node: their TxPDOs leave the bus with
    // it (and "CAN Event" with them), and they must not reach back.
    for (CLogicalDevice* device : d->logicalDeviceList()) {
        device->removeListenersFromBus();
        device->d->device.store(nullptr);
    }
    d->emcyListener.reset();
    d->image.reset();
    emcyReceived.disconnectAll();
}

void CRemoteDevice::setRegistry(IRemoteDeviceRegistry* registry)
{
    d->registry = registry;
}

int CRemoteDevice::addLogicalDevice(CLogicalDevice* device)
{
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    CGuard guard(d->logicalDevicesMutex);
    if (std::find(d->logicalDevices.begin(), d->logicalDevices.end(), device) != d->logicalDevices.end())
        return -ZUB_ERR_EINVAL;
    if (d->logicalDevices.size() >= MAX_LOGICAL_DEVICES)
        return -ZUB_ERR_ENOSPC;
    d->logicalDevices.push_back(device);
    return 0;
}

void CRemoteDevice::removeLogicalDevice(CLogicalDevice* device)
{
    CGuard guard(d->logicalDevicesMutex);
    d->logicalDevices.erase(std::remove(d->logicalDevices.begin(), d->logicalDevices.end(), device),
                            d->logicalDevices.end());
}

CLogicalDevice* CRemoteDevice::logicalDeviceAt(unsigned char index) const
{
    CGuard guard(d->logicalDevicesMutex);
    PARLO_CHECK(index < d->logicalDevices.size(), "Index < m_LogicalDevices.size()");
    return d->logicalDevices.at(index);
}

int CRemoteDevice::numberOfLogicalDevices() const
{
    CGuard guard(d->logicalDevicesMutex);
    return static_cast<int>(d->logicalDevices.size());
}

bool CRemoteDevice::hasLogicalDevices() const
{
    CGuard guard(d->logicalDevicesMutex);
    return !d->logicalDevices.empty();
}

int CRemoteDevice::readIdentity(CIdentityObject& identity)
{
    std::lock_guard<std::mutex> lock(d->identityMutex);
    if (d->identity.isValid()) {
        identity = d->identity;
        return 0;
    }
    const int result = d->identity.readFromSDOClient(*this);
    identity = d->identity;
    return result;
}

int CRemoteDevice::getDeviceType(unsigned int& deviceType)
{
    return readObjDicEntry(&deviceType, sizeof deviceType, OBJ_DEVICE_TYPE, 0, true);
}

void CRemoteDevice::setInitPdoMappingFromDev(bool fromDevice)
{
    d->pdoMappingFromDevice = fromDevice;
}

void CRemoteDevice::setProcDataChangeCallback(const ProcDataChangeCallback& callback)
{
    std::lock_guard<std::mutex> lock(d->procDataChangedMutex);
    d->procDataChanged = callback;
}

CProcessDataImage* CRemoteDevice::processDataImage() const
{
    return d->image.get();
}

void CRemoteDevice::lockDeviceAccess() const
{
    d->deviceAccess.lock();
}

void CRemoteDevice::unlockDeviceAccess() const
{
    d->deviceAccess.unlock();
}

void CRemoteDevice::setNodeId(unsigned char nodeId)
{
    if (nodeId == getNodeId())
        return;
    CRemoteNode::setNodeId(nodeId);
    d->emcyListener->setDefaultCOBID();
}

int CRemoteDevice::initCommParam()
{
    if (d->initialized.load())
        return 0;
    int result = initPDOConfig();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = initLogicalDevicesCommParam();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = d->image->initOutputDataFromDev();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    result = d->image->initInputDataFromDev();
    // Inputs come with the node's next TxPDOs anyway; a failed upload does
    // not make the set-up run again.
    d->initialized.store(true);
    return result;
}

bool CRemoteDevice::isInitialized()
{
    return d->initialized.load();
}

int CRemoteDevice::initPDOConfig()
{
    return d->pdoMappingFromDevice ? initLogicalDevicesPdoConfig() : setupLogicalDevicesPDOs();
}

int CRemoteDevice::initLogicalDevicesPdoConfig()
{
    // A node that cannot tell its PDOs keeps the ones read so far; the set-up
    // goes on with the logical devices' parameters.
    setSdoTransferTimeoutPreop();
    for (CLogicalDevice* device : d->logicalDeviceList())
        if (device->initPDOConfig() < 0)
            break;
    setSdoTransferTimeoutDefault();
    return 0;
}

int CRemoteDevice::setupLogicalDevicesPDOs()
{
    for (CLogicalDevice* device : d->logicalDeviceList()) {
        const int result = device->setupPDOs();
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

int CRemoteDevice::initLogicalDevicesCommParam()
{
    for (CLogicalDevice* device : d->logicalDeviceList()) {
        const int result = device->initCommParam();
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

int CRemoteDevice::writeCfgEntryToDevice(CRemoteObjDicEntry& entry, bool& changed, bool byteOrder)
{
    CRemoteObjDicEntry current(static_cast<unsigned short>(entry.getBufferSize()), entry.index(),
                               entry.subIndex());
    const int result = readObjDicEntry(current, byteOrder);
    if (result != 0)
        return result;
    if (current == entry)
        return 0;
    changed = true;
    return writeObjDicEntry(entry, byteOrder);
}

int CRemoteDevice::writeCfgToDevice(bool& changed)
{
    int result = nodeStateListener()->writeCfgToDev(this, changed);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // A logical device may start its flag afresh; what the node's
    // error-control writes changed must not be lost with it.
    for (CLogicalDevice* device : d->logicalDeviceList()) {
        bool deviceChanged = false;
        result = device->writeCfgToDevice(deviceChanged);
        changed = changed || deviceChanged;
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

void CRemoteDevice::registerListenerOnBus(CCANListener* listener)
{
    CCANopenBus* bus = getBus();
    if (listener == nullptr || !PARLO_CHECK(bus != nullptr, "m_pBus"))
        return;
    if (!bus->isListenerRegistered(listener))
        bus->addListener(*listener);
}

void CRemoteDevice::registerListenersToBus()
{
    registerListenerOnBus(nodeStateListener());
    registerListenerOnBus(d->emcyListener.get());
    for (CLogicalDevice* device : d->logicalDeviceList())
        device->registerListenersToBus();
}

void CRemoteDevice::removeListenersFromBus()
{
    leaveBus(*nodeStateListener());
    d->emcyListener->leaveBus();
    for (CLogicalDevice* device : d->logicalDeviceList())
        device->removeListenersFromBus();
}

int CRemoteDevice::logicalDeviceIndexFromEmcyMsg(const CEmcyMsg&) const
{
    return 0;
}

void CRemoteDevice::handleEmcy(const CEmcyMsg& msg)
{
    PARLO_LOG(StackDiag::LEVEL_ERROR, "Node %d received emergency message %x", getNodeId(),
              msg.emergencyErrorCode());
    if (CCANopenBus* bus = getBus())
        bus->notifyEmcyEvent(this, msg);
    emcyReceived(msg);
    const int position = logicalDeviceIndexFromEmcyMsg(msg);
    if (position >= 0)
        d->withLogicalDeviceAt(static_cast<std::size_t>(position),
                               [&](CLogicalDevice* device) { device->handleEmcy(msg); });
}

void CRemoteDevice::handleProcDataChange(unsigned short index, unsigned char subIndex)
{
    if (CCANopenBus* bus = getBus())
        bus->handleProcDataChange(this, index, subIndex);
    else
        PARLO_CHECK(false, "zub_dynamic_cast<CCANopenBus *>(m_pBus)");
    ProcDataChangeCallback callback;
    {
        std::lock_guard<std::mutex> lock(d->procDataChangedMutex);
        callback = d->procDataChanged;
    }
    if (callback)
        callback(CObjDicIndex(index, subIndex));
    CGuard guard(d->logicalDevicesMutex);
    const std::size_t count = d->logicalDevices.size();
    if (count == 0)
        return;
    if (count == 1) {
        d->logicalDevices.front()->processDataChanged(index, subIndex);
        return;
    }
    const int position = CLogicalDevice::logicalDeviceIndexFromObjDicIndex(index);
    if (position < 0) {
        PARLO_TRACE_IF(StackDiag::TRACE_SCAN, "Invalid logical device index from object dict. index %d", index);
        return;
    }
    if (static_cast<std::size_t>(position) >= count) {
        PARLO_TRACE_IF(StackDiag::TRACE_SCAN, "Logical device index %d out of bounds %u", position,
                       static_cast<unsigned int>(count));
        return;
    }
    d->logicalDevices[position]->processDataChanged(index, subIndex);
}

const char* CRemoteDevice::getEmcyErrMsg(int code) const
{
    return DS301::EmcyErrCode::toString(code);
}

int CRemoteDevice::getLastDevError(unsigned short& code)
{
    code = d->emcyListener->getLastErrCode();
    return 0;
}

} // namespace Zub
