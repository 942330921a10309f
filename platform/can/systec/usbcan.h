/* Our stand-in of the SYS TEC USB-CANmodul library (libUSBCAN64.so), backed
 * by the in-process virtual CAN network. Results are one byte: 0 success,
 * 01h-7Fh errors, 80h-FFh warnings. Bad input is answered, never crashed on:
 *   unknown or removed module           UCAN_ERR_ILLHW (05h)
 *   module already in use               UCAN_ERR_HWINUSE (03h)
 *   bad handle                          UCAN_ERR_ILLHANDLE (06h)
 *   null pointer or bad value           UCAN_ERR_ILLPARAM (07h)
 *   CAN channel not initialised         UCAN_ERR_CANNOTINIT (0Dh)
 *   transmit buffer full (bus-off)      UCAN_ERR_DLL_TXFULL (0Bh)
 *   nothing received                    UCAN_WARN_NODATA (80h)
 *   frames were dropped before this one UCAN_WARN_DLL_RXOVERRUN (82h), with the frame
 * The receive callback (event UCAN_EVENT_RECEIVE) runs on a thread of the
 * library's own, never inside UcanReadCanMsg or UcanWriteCanMsg. */
#ifndef ORLIX_STANDIN_USBCAN_H
#define ORLIX_STANDIN_USBCAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UCAN_SUCCESSFUL 0x00
#define UCAN_ERR_HWINUSE 0x03
#define UCAN_ERR_ILLHW 0x05
#define UCAN_ERR_ILLHANDLE 0x06
#define UCAN_ERR_ILLPARAM 0x07
#define UCAN_ERR_DLL_TXFULL 0x0B
#define UCAN_ERR_CANNOTINIT 0x0D
#define UCAN_WARN_NODATA 0x80
#define UCAN_WARN_DLL_RXOVERRUN 0x82
#define UCAN_EVENT_RECEIVE 2
#define UCAN_ANY_MODULE 255

typedef uint8_t UCANRET;
typedef uint8_t UCANHANDLE;
typedef void (*UCAN_CALLBACK)(UCANHANDLE handle, uint32_t event, uint8_t channel, void* argument);

typedef struct UCAN_MSG
{
    uint32_t id;
    uint8_t frameFormat; /* bit 6 remote, bit 7 extended */
    uint8_t len;
    uint8_t data[8];
    uint32_t time;
} UCAN_MSG;

typedef struct UCAN_INITPARAM
{
    uint32_t size; /* 24 */
    uint8_t mode;
    uint8_t btr0;
    uint8_t btr1;
    uint8_t outputControl;
    uint32_t acceptanceMask;
    uint32_t acceptanceCode;
    uint32_t baudrateEx;
    uint16_t rxBufferEntries;
    uint16_t txBufferEntries;
} UCAN_INITPARAM;

typedef struct UCAN_STATUS
{
    uint16_t canStatus;
    uint16_t usbStatus;
} UCAN_STATUS;

typedef struct UCAN_HWINFO
{
    uint32_t size;
    UCANHANDLE handle;
    uint8_t deviceNumber;
    uint32_t serialNumber;
    uint32_t firmwareVersion;
    uint32_t productCode;
} UCAN_HWINFO;

UCANRET UcanInitHardwareEx(UCANHANDLE* handle, uint8_t deviceNumber, UCAN_CALLBACK callback, void* argument);
UCANRET UcanInitCanEx2(UCANHANDLE handle, uint8_t channel, const UCAN_INITPARAM* parameters);
UCANRET UcanDeinitCan(UCANHANDLE handle);
UCANRET UcanDeinitHardware(UCANHANDLE handle);
UCANRET UcanReadCanMsg(UCANHANDLE handle, UCAN_MSG* message);
UCANRET UcanWriteCanMsg(UCANHANDLE handle, const UCAN_MSG* message);
UCANRET UcanGetStatus(UCANHANDLE handle, UCAN_STATUS* status);
UCANRET UcanResetCan(UCANHANDLE handle);
UCANRET UcanSetBaudrateEx(UCANHANDLE handle, uint8_t channel, uint8_t btr0, uint8_t btr1, uint32_t baudrateEx);
UCANRET UcanGetHardwareInfoEx2(UCANHANDLE handle, UCAN_HWINFO* info, void* channel0, void* channel1);
uint32_t UcanGetFwVersion(UCANHANDLE handle);

#ifdef __cplusplus
}
#endif

#endif
