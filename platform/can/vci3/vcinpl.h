/* Our stand-in of the VCI 3 CAN driver library (libvcinpl.so), backed by the
 * in-process virtual CAN network. Functions return 0 (VCI3_OK) or an error
 * result E00100xxh. Bad input is answered, never crashed on:
 *   null pointer or unknown handle           VCI3_E_INVALIDARG
 *   unknown or removed device                VCI3_E_NOT_FOUND
 *   device already open                      VCI3_E_BUSY
 *   end of the device list                   VCI3_E_NO_MORE_ITEMS
 *   nothing received within the wait         VCI3_E_TIMEOUT
 *   transmit buffer full (bus-off) past wait VCI3_E_TXQUEUE_FULL
 *   selection dialog cancelled               VCI3_E_CANCELLED
 * A receive queue over its size drops frames and sets the overrun flag of
 * the channel status. */
#ifndef ORLIX_STANDIN_VCINPL_H
#define ORLIX_STANDIN_VCINPL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VCI3_OK 0u
#define VCI3_E_INVALIDARG 0xE0010004u
#define VCI3_E_NOT_FOUND 0xE0010005u
#define VCI3_E_CANCELLED 0xE0010008u
#define VCI3_E_TIMEOUT 0xE001000Bu
#define VCI3_E_BUSY 0xE001000Cu
#define VCI3_E_NO_MORE_ITEMS 0xE001000Fu
#define VCI3_E_NOT_INITIALIZED 0xE0010010u
#define VCI3_E_RXQUEUE_EMPTY 0xE0010012u
#define VCI3_E_TXQUEUE_FULL 0xE0010013u

typedef uint32_t VCI3_RESULT;
typedef void* VCI3_HANDLE;

typedef struct VCI3_CANMSG
{
    uint32_t time;
    uint32_t id;
    uint8_t type;  /* 0 data frame; others are library messages */
    uint8_t reserved;
    uint8_t flags; /* bits 0-3 length code, bit 6 remote, bit 7 extended */
    uint8_t accept;
    uint8_t data[8];
} VCI3_CANMSG;

typedef struct VCI3_CHANSTATUS
{
    uint32_t lineStatus;
    uint8_t activated;
    uint8_t rxOverrun;
    uint8_t rxFifoLoad;
    uint8_t txFifoLoad;
} VCI3_CHANSTATUS;

typedef struct VCI3_DEVICEINFO
{
    int64_t vciObjectId;
    uint16_t driverMajor;
    uint16_t driverMinor;
    uint16_t driverRelease;
    uint16_t driverBuild;
    uint16_t hardwareMajor;
    uint16_t hardwareMinor;
    uint16_t hardwareBranch;
    uint16_t hardwareBuild;
    char uniqueHardwareId[16];
    char description[128];
} VCI3_DEVICEINFO;

VCI3_RESULT vciEnumDeviceOpen(VCI3_HANDLE* enumerator);
VCI3_RESULT vciEnumDeviceNext(VCI3_HANDLE enumerator, VCI3_DEVICEINFO* info);
/* 0 when the device list changed since the enumerator last looked. */
VCI3_RESULT vciEnumDeviceWaitEvent(VCI3_HANDLE enumerator, uint32_t timeoutMs);
VCI3_RESULT vciEnumDeviceClose(VCI3_HANDLE enumerator);
VCI3_RESULT vciFindDeviceByHwid(const char* uniqueHardwareId, int64_t* objectId);
VCI3_RESULT vciDeviceGetInfo(VCI3_HANDLE device, VCI3_DEVICEINFO* info);
VCI3_RESULT vciSelectDeviceDlg(void* parentWindow, int64_t* objectId);
VCI3_RESULT vciDeviceOpen(int64_t objectId, VCI3_HANDLE* device);
VCI3_RESULT vciDeviceClose(VCI3_HANDLE device);
VCI3_RESULT canControlOpen(VCI3_HANDLE device, uint32_t line, VCI3_HANDLE* control);
VCI3_RESULT canControlInitialize(VCI3_HANDLE control, uint8_t mode, uint8_t btr0, uint8_t btr1);
VCI3_RESULT canControlSetAccFilter(VCI3_HANDLE control, uint8_t extended, uint32_t code, uint32_t mask);
VCI3_RESULT canControlStart(VCI3_HANDLE control, int start);
VCI3_RESULT canControlAddFilterIds(VCI3_HANDLE control, uint8_t extended, uint32_t code, uint32_t mask);
VCI3_RESULT canControlRemFilterIds(VCI3_HANDLE control, uint8_t extended, uint32_t code, uint32_t mask);
VCI3_RESULT canControlClose(VCI3_HANDLE control);
VCI3_RESULT canChannelOpen(VCI3_HANDLE device, uint32_t line, int exclusive, VCI3_HANDLE* channel);
VCI3_RESULT canChannelInitialize(VCI3_HANDLE channel, uint16_t rxSize, uint16_t rxThreshold, uint16_t txSize,
                                 uint16_t txThreshold);
VCI3_RESULT canChannelActivate(VCI3_HANDLE channel, int enable);
VCI3_RESULT canChannelClose(VCI3_HANDLE channel);
VCI3_RESULT canChannelSendMessage(VCI3_HANDLE channel, uint32_t timeoutMs, const VCI3_CANMSG* message);
VCI3_RESULT canChannelReadMessage(VCI3_HANDLE channel, uint32_t timeoutMs, VCI3_CANMSG* message);
VCI3_RESULT canChannelGetStatus(VCI3_HANDLE channel, VCI3_CHANSTATUS* status);

#ifdef __cplusplus
}
#endif

#endif
