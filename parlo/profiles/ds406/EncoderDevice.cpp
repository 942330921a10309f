/*
 * Gives access to an encoder's position and speed and reports position changes. Reads take the
 * device-access guard and go through the process image, while changes from the bus arrive in
 * handleProcDataChange and leave through emitEvent to the listener. Initialisation also reads and
 * keeps the device type.
 */
#include "parlo/profiles/ds406/EncoderDevice.h"

#include "parlo/common/DeviceTypeObject.h"
#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds406/EmcyErrCode.h"
#include "zub/EventListener.h"

#include <atomic>
#include <iostream>

namespace Zub {
namespace DS406 {

namespace {
constexpr unsigned short OBJ_POSITION = 0x6020;
constexpr unsigned short OBJ_SPEED = 0x6030;
} // namespace

class CEncoderDevicePrivate
{
public:
    // Set by the driver while "CAN Event" may emit.
    std::atomic<IEventListener*> listener{nullptr};
    // Read while the node is initialised, under the device-access lock.
    CDeviceTypeObject deviceType;
};

CEncoderDevice::CEncoderDevice(CRemoteDevice* device)
    : CLogicalDevice(device, 0)
    , d(new CEncoderDevicePrivate)
{
}

CEncoderDevice::~CEncoderDevice()
{
    // Off the bus first: no PDO may reach the listener of a device being deleted.
    removeListenersFromBus();
}

int CEncoderDevice::readPosition(int& position)
{
    CLogicalDeviceAccessGuard guard(this);
    return readProcData(&position, sizeof position, OBJ_POSITION, 1, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CEncoderDevice::readSpeed(short& speed)
{
    CLogicalDeviceAccessGuard guard(this);
    return readProcData(&speed, sizeof speed, OBJ_SPEED, 1, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

void CEncoderDevice::setEventListener(IEventListener* listener)
{
    d->listener.store(listener);
}

void CEncoderDevice::emitEvent(int eventId, unsigned char channel)
{
    // One load serves both the test and the call, so a listener cleared meanwhile cannot turn the
    // call into a null access.
    IEventListener* listener = d->listener.load();
    if (listener != nullptr)
        listener->deviceEvent(eventId | static_cast<int>(channel) << 8);
}

void CEncoderDevice::handleProcDataChange(unsigned short index, unsigned char subIndex)
{
    // Speed changes raise no event. Position sub-index 2 becomes channel 1, which puts 1 << 8 =
    // 256 beside the event id.
    if (index == OBJ_POSITION)
        emitEvent(EVENT_POSITION_CHANGED, static_cast<unsigned char>(subIndex - 1));
}

int CEncoderDevice::initCommParam()
{
    int result = CLogicalDevice::initCommParam();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    CLogicalDeviceAccessGuard guard(this);
    // Read into a local first, so the stored device type changes only when the read succeeds.
    CDeviceTypeObject deviceType;
    result = readDeviceType(deviceType);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    d->deviceType = deviceType;
    // Bits 16 to 23 are printed: 0x00020196 gives 2.
    std::cout << "CDS406EncoderDevice EncoderType: " << ((deviceType.value() >> 16) & 0xFFu) << std::endl;
    return 0;
}

const char* CEncoderDevice::getEmcyErrMsg(int code) const
{
    return EmcyErrCode::toString(code);
}

} // namespace DS406
} // namespace Zub
