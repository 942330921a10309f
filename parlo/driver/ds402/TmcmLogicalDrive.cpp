/*
 * Runs one axis of a module as a CiA 402 drive with a fixed set of process data objects. setupPDOs
 * fills an empty receive or transmit list from the tables below, three entries each, and then lets
 * the logical device finish the set-up. Receive PDOs are created as CTmcmRemoteRxPDO, whether they
 * come from the fixed set or from a COB-ID read from the node. Emergency texts come from the
 * module's own tables, and velocity and current are answered without asking the device.
 */
#include "parlo/driver/ds402/TmcmLogicalDrive.h"

#include "parlo/device/RemoteDevice.h"
#include "parlo/driver/ds402/TmcmEmcyErrCode.h"
#include "parlo/driver/ds402/TmcmProfilePositionMode.h"
#include "parlo/driver/ds402/TmcmRemoteRxPDO.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "parlo/profiles/ds402/DriveTrace.h"
#include "zub/ErrorCodes.h"

namespace Zub {
namespace Trinamic {

namespace {
constexpr unsigned char COMM_PARAM_COBID = 1;

// One object per PDO; the position in the array is the PDO number. The indices are those before
// logicalDeviceObjDictIdx is applied.
struct CFixedMapping
{
    unsigned short index;
    unsigned char bytes;
    // In units of 100 µs, so 1000 makes 100 ms. The transmit loop applies it, the receive loop
    // does not.
    unsigned short inhibitTime100us;
};

// Control word, target position, modes of operation.
const CFixedMapping RX_PDOS[] = {{0x6040, 2, 0}, {0x607A, 4, 0}, {0x6060, 1, 0}};
// Status word, actual position (at most every 100 ms), mode display.
const CFixedMapping TX_PDOS[] = {{0x6041, 2, 0}, {0x6064, 4, 1000}, {0x6061, 1, 0}};
} // namespace

CTmcmLogicalDrive::CTmcmLogicalDrive(CRemoteDevice* node, unsigned char logicalDeviceIndex)
    : DS402::CDriveDevice(node, logicalDeviceIndex)
{
    addOperationMode(DS402::COperationMode::MODE_PROFILE_POSITION);
    addOperationMode(DS402::COperationMode::MODE_HOMING);
}

CTmcmLogicalDrive::~CTmcmLogicalDrive() = default;

int CTmcmLogicalDrive::readRxPdoCommParam(unsigned char pdoNumber)
{
    CRemoteDevice* node = CANopenNode();
    if (node == nullptr)
        return -ZUB_ERR_EINVAL;
    // Read before anything is created, so a failed read leaves the PDO list unchanged.
    unsigned int cobId = 0;
    const int result = node->readObjDicEntry(&cobId, sizeof cobId,
                                             IPDO::rxPdoObjDicIndexCommParam(pdoNumber, logicalDeviceIndex()),
                                             COMM_PARAM_COBID, true);
    if (result < 0)
        return result;
    auto* pdo = new CTmcmRemoteRxPDO(this, pdoNumber);
    pdo->setCOBID(CCobId(cobId));
    ownPdoList(RX_PDO)->addItem(pdo);
    return result;
}

// Puts the new PDO into the drive's own list before returning it, so callers must not add it
// again.
CRemoteRxPDO* CTmcmLogicalDrive::createRemoteRxPDO(unsigned char pdoNumber)
{
    auto* pdo = new CTmcmRemoteRxPDO(this, pdoNumber);
    ownPdoList(RX_PDO)->addItem(pdo);
    return pdo;
}

int CTmcmLogicalDrive::createRemoteRxPDOs()
{
    // Works in two passes: all three PDOs exist and are listed before the first one is mapped.
    CRemoteRxPDO* pdos[3] = {};
    for (unsigned char number = 0; number < 3; ++number)
        pdos[number] = createRemoteRxPDO(number);
    for (unsigned char number = 0; number < 3; ++number) {
        if (!PARLO_CHECK(pdos[number] != nullptr, "pRemoteRxPDO"))
            return -ZUB_ERR_EINVAL;
        const CFixedMapping& mapping = RX_PDOS[number];
        // Each PDO carries a single object starting at offset 0: number 1, for instance, maps the
        // four bytes of 607Ah.
        const int result = pdos[number]->mapProcessData(mapping.bytes, logicalDeviceObjDictIdx(mapping.index), 0);
        if (result < 0)
            return result;
    }
    return 0;
}

int CTmcmLogicalDrive::createRemoteTxPDOs()
{
    // Creates, limits and maps one PDO after the other, so an error leaves the later numbers
    // uncreated.
    for (unsigned char number = 0; number < 3; ++number) {
        CRemoteTxPDO* pdo = createRemoteTxPDO(number);
        if (!PARLO_CHECK(pdo != nullptr, "pRemoteTxPDO"))
            return -ZUB_ERR_EINVAL;
        const CFixedMapping& mapping = TX_PDOS[number];
        pdo->setInhibitTime(mapping.inhibitTime100us);
        const int result = pdo->mapProcessData(mapping.bytes, logicalDeviceObjDictIdx(mapping.index), 0);
        if (result < 0)
            return result;
    }
    return 0;
}

int CTmcmLogicalDrive::setupPDOs()
{
    // Each list by itself: a configuration with TxPDOs only still gets the
    // fixed RxPDOs.
    if (pdoList(RX_PDO)->isEmpty()) {
        const int result = createRemoteRxPDOs();
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    if (pdoList(TX_PDO)->isEmpty()) {
        const int result = createRemoteTxPDOs();
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    // Not the drive device's defaults: the lists are complete here.
    return CLogicalDevice::setupPDOs();
}

DS402::COperationMode* CTmcmLogicalDrive::createOperationMode(signed char modeId)
{
    // Profile position alone needs a class of its own here; homing, also added in the constructor,
    // comes from the base class.
    if (modeId == DS402::COperationMode::MODE_PROFILE_POSITION)
        return new CTmcmProfilePositionMode(this);
    return DS402::CDriveDevice::createOperationMode(modeId);
}

int CTmcmLogicalDrive::readActualVelocity(int& velocity)
{
    // Returned with result 0, so neither the value nor the code tells a caller that the velocity
    // was not measured.
    velocity = 0;
    DS402::traceUnsupportedActualValue(*this, "velocity");
    return 0;
}

int CTmcmLogicalDrive::readActualCurrent(short& current)
{
    current = 0;
    DS402::traceUnsupportedActualValue(*this, "current");
    return 0;
}

const char* CTmcmLogicalDrive::getEmcyErrMsg(int code) const
{
    return EmcyErrCode::toString(code);
}

std::string CTmcmLogicalDrive::getEmcyErrMsgEx(const CEmcyMsg& msg) const
{
    // The returned string holds its own copy of the text.
    return EmcyErrCode::toStringEx(msg);
}

} // namespace Trinamic
} // namespace Zub
