// The PDO side of CLogicalDevice: discovery or set-up of the node's PDOs,
// their mappings, filing the TxPDOs on the bus and sending changed RxPDOs.
#include "parlo/device/LogicalDevice.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/LogicalDevice_p.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/device/ProcessDataImage.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/PdoTransmitList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "zub/ErrorCodes.h"

namespace Zub {

namespace {
constexpr unsigned char COMM_PARAM_COBID = 1;

// A TxPDO is filed only on an identifier of its own: a default that falls on
// another service's identifier would take that service's frames.
bool mayFile(const CRemoteTxPDO* pdo)
{
    return pdo != nullptr && pdo->hasUsableCobId() && !IPDO::isRestrictedCanId(pdo->getCanId());
}

// The listener of a TxPDO of any kind (profiles bring their own), or null.
CCANListener* busListenerOf(IPDO* pdo)
{
    // Casts across from the PDO interface to the listener interface; a null entry or a PDO that is
    // no listener gives null.
    auto* listener = dynamic_cast<CCANListener*>(pdo);
    return listener != nullptr && pdo->hasUsableCobId() && !IPDO::isRestrictedCanId(listener->getCanId())
               ? listener
               : nullptr;
}
} // namespace

CLogicalDevicePrivate::CLogicalDevicePrivate(CRemoteDevice* remote, unsigned char deviceIndex)
    : index(deviceIndex)
    , device(remote)
    , rxPdos(new CPdoList)
    , txPdos(new CPdoList)
{
}

// RxPDOs go first, as they were made first.
CLogicalDevicePrivate::~CLogicalDevicePrivate()
{
    rxPdos.reset();
    txPdos.reset();
}

// The list owns the new PDO and deletes it together with this device; the returned pointer is for
// use only.
CRemoteRxPDO* CLogicalDevice::createRemoteRxPDO(unsigned char pdoNumber)
{
    auto* pdo = new CRemoteRxPDO(this, pdoNumber, PDO_TRANSMISSION_EVENT_MANUFACTURER);
    d->rxPdos->addItem(pdo);
    return pdo;
}

CRemoteTxPDO* CLogicalDevice::createRemoteTxPDO(unsigned char pdoNumber)
{
    auto* pdo = new CRemoteTxPDO(this, pdoNumber);
    d->txPdos->addItem(pdo);
    // A PDO whose identifier does not qualify yet stays in the list unfiled;
    // registerListenersToBus can file it once it has a usable one.
    if (mayFile(pdo))
        registerListenerOnBus(pdo);
    return pdo;
}

int CLogicalDevice::readRxPdoCommParam(unsigned char pdoNumber)
{
    CRemoteDevice* device = CANopenNode();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    unsigned int cobId = 0;
    // Asks the node directly, because IPDO has already worked this device's index into the object
    // index. The PDO is made only after the read succeeds, so a missing object adds nothing to the
    // list.
    const int result = device->readObjDicEntry(&cobId, sizeof cobId,
                                               IPDO::rxPdoObjDicIndexCommParam(pdoNumber, d->index),
                                               COMM_PARAM_COBID, true);
    if (result < 0)
        return result;
    // Only the COB-ID comes from the node here; the transmission type is preset.
    auto* pdo = new CRemoteRxPDO(this, pdoNumber, PDO_TRANSMISSION_EVENT_MANUFACTURER);
    pdo->setCOBID(CCobId(cobId));
    d->rxPdos->addItem(pdo);
    return result;
}

int CLogicalDevice::readTxPdoCommParam(unsigned char pdoNumber)
{
    CRemoteDevice* device = CANopenNode();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    unsigned int cobId = 0;
    const int result = device->readObjDicEntry(&cobId, sizeof cobId,
                                               IPDO::txPdoObjDicIndexCommParam(pdoNumber, d->index),
                                               COMM_PARAM_COBID, true);
    if (result < 0)
        return result;
    // The identifier just read goes in through the constructor, so mayFile below judges the node's
    // value and not a default.
    auto* pdo = new CRemoteTxPDO(this, pdoNumber, cobId);
    d->txPdos->addItem(pdo);
    if (mayFile(pdo))
        registerListenerOnBus(pdo);
    return result;
}

namespace {
// Reads PDO numbers 0, 1, ... until the node has no such object; a node that
// answers every index still ends after the most a logical device can have.
template <typename ReadOne>
int discoverPdos(ReadOne readOne)
{
    // Numbers 0 to 63 are tried at most, since the limit is 40h.
    for (unsigned int number = 0; number < CLogicalDevice::MAX_PDOS_PER_DEVICE; ++number) {
        const int result = readOne(static_cast<unsigned char>(number));
        // The first missing object is the normal end, so PDO numbers have to be contiguous: with
        // 0, 1 and 3 present, only 0 and 1 are found. Any other nonzero result aborts discovery
        // and is passed on, while the PDOs found so far stay in the list.
        if (result == -ZUB_ERR_SDO_NO_OBJECT)
            return 0;
        if (result != 0)
            return result;
    }
    return 0;
}
} // namespace

int CLogicalDevice::initRemoteRxPdoCfgFromDev()
{
    const int result = discoverPdos([this](unsigned char n) { return readRxPdoCommParam(n); });
    if (result != 0)
        return result;
    return initRemoteRxPdoMappingFromDev();
}

int CLogicalDevice::initRemoteTxPdoCfgFromDev()
{
    const int result = discoverPdos([this](unsigned char n) { return readTxPdoCommParam(n); });
    if (result != 0)
        return result;
    return initRemoteTxPdoMappingFromDev();
}

// Reads the set-up that the node already has, whereas setupPDOs writes the local one into it. An
// RxPDO failure ends the call before any TxPDO is read. Nothing here empties the lists first, so
// each run adds to what they hold.
int CLogicalDevice::initPDOConfig()
{
    const int result = initRemoteRxPdoCfgFromDev();
    if (result != 0)
        return result;
    return initRemoteTxPdoCfgFromDev();
}

int CLogicalDevice::readPdoMappingFromDevice(CPdoList* list)
{
    if (list == nullptr)
        return 0;
    // The counter is wider than the index passed to at(), because an unsigned char could never
    // reach a size of 256 and the loop would not end.
    for (unsigned short i = 0; i < list->size(); ++i) {
        IPDO* pdo = list->at(static_cast<unsigned char>(i));
        // A PDO with an invalid COB-ID is not in use, so its mapping is left unread and discovery
        // carries on with the next one.
        if (pdo == nullptr || !CCobId(pdo->COBID()).isValid())
            continue;
        const int result = pdo->readMappingFromDev();
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

int CLogicalDevice::initRemoteRxPdoMappingFromDev()
{
    return readPdoMappingFromDevice(d->rxPdos.get());
}

int CLogicalDevice::initRemoteTxPdoMappingFromDev()
{
    return readPdoMappingFromDevice(d->txPdos.get());
}

// The flag is handed through to each PDO and not reset here, so the caller has to initialise it.
// The first failure stops the loop, with earlier PDOs already written.
int CLogicalDevice::writePdoConfigurations(CPdoList* list, bool& changed)
{
    CRemoteDevice* device = CANopenNode();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    for (unsigned short i = 0; i < list->size(); ++i) {
        IPDO* pdo = list->at(static_cast<unsigned char>(i));
        if (pdo == nullptr)
            continue;
        const int result = pdo->writeCfgToDev(device, changed);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

int CLogicalDevice::writeRemoteRxPDOConfigurations(bool& changed)
{
    return writePdoConfigurations(d->rxPdos.get(), changed);
}

int CLogicalDevice::writeRemoteTxPDOConfigurations(bool& changed)
{
    return writePdoConfigurations(d->txPdos.get(), changed);
}

int CLogicalDevice::setupPDOs()
{
    // Needed for the calls only: the flag is dropped at the end, and the caller learns the result
    // code alone.
    bool changed = false;
    const int result = writeRemoteRxPDOConfigurations(changed);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return writeRemoteTxPDOConfigurations(changed);
}

int CLogicalDevice::transmitPDOs()
{
    // Held from building the list until the last PDO is sent, so that other holders of the node's
    // access lock cannot step in between choosing and sending.
    CLogicalDeviceAccessGuard guard(this);
    CPdoTransmitList list(d->rxPdos.get());
    return list.transmit();
}

CRemoteNode* CLogicalDevice::pdoNode() const
{
    return CANopenNode();
}

IPdoProcessData* CLogicalDevice::pdoProcessData(unsigned char size, unsigned short index, unsigned char subIndex,
                                                bool output)
{
    CProcessDataImage* image = processDataImage();
    if (image == nullptr)
        return nullptr;
    // Output entries hold the values of RxPDOs, input entries those of TxPDOs. Without a node
    // there is no image, and the PDO gets null.
    return output ? image->addOutputProcessData(size, index, subIndex)
                  : image->addInputProcessData(size, index, subIndex);
}

// Pairs with endPdoDataAccess. Both look up the image through the node, which therefore has to
// stay attached in between.
void CLogicalDevice::beginPdoDataAccess() const
{
    if (CProcessDataImage* image = processDataImage())
        image->beginProcessDataAccess();
}

void CLogicalDevice::endPdoDataAccess() const
{
    if (CProcessDataImage* image = processDataImage())
        image->endProcessDataAccess();
}

// Reports to the node and not to this object's own hook; the node then calls processDataChanged on
// the logical device concerned.
void CLogicalDevice::pdoDataChanged(unsigned short index, unsigned char subIndex)
{
    if (CRemoteDevice* device = CANopenNode())
        device->handleProcDataChange(index, subIndex);
}

void CLogicalDevice::registerListenerOnBus(CCANListener* listener)
{
    if (CRemoteDevice* device = CANopenNode())
        device->registerListenerOnBus(listener);
}

// Walks the whole TxPDO list, so it also reaches PDOs that could not be filed at creation, for
// want of a node or of a usable identifier.
void CLogicalDevice::registerListenersToBus()
{
    for (unsigned short i = 0; i < d->txPdos->size(); ++i)
        if (CCANListener* listener = busListenerOf(d->txPdos->at(static_cast<unsigned char>(i))))
            registerListenerOnBus(listener);
}

// Checks no identifier, unlike registering: a PDO whose COB-ID became unusable after filing must
// still come off the bus. RxPDOs are not visited, since this class files only TxPDOs.
void CLogicalDevice::removeListenersFromBus()
{
    for (unsigned short i = 0; i < d->txPdos->size(); ++i) {
        auto* listener = dynamic_cast<CCANListener*>(d->txPdos->at(static_cast<unsigned char>(i)));
        CCANopenBus* bus = listener != nullptr ? listener->getBus() : nullptr;
        // The PDO may know a bus without being filed there, so the bus itself is asked before the
        // removal.
        if (bus != nullptr && bus->isListenerRegistered(listener))
            bus->removeListener(*listener);
    }
}

} // namespace Zub
