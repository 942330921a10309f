/* Our stand-ins of the VCI 2 CAN driver library (libvci11un6.so) and its
 * hardware-registration library (libXat11reg.so), backed by the in-process
 * virtual CAN network. VCI 2 results: 1 success; 0 failure, empty receive
 * queue or full transmit queue; negative errors. Bad input is answered, never
 * crashed on: an unknown or removed board gives VCI2_ERR_NOT_FOUND from
 * VCI2_PrepareBoard, a board already prepared VCI2_ERR_IN_USE, a bad handle
 * or null pointer VCI2_ERR_PARAM. A receive queue over its size drops frames;
 * the next VCI_ReadQueObj reports VCI2_ERR_OVERRUN once, then the frames. */
#ifndef ORLIX_STANDIN_VCI2_H
#define ORLIX_STANDIN_VCI2_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VCI2_OK 1
#define VCI2_ERR_GENERAL (-1)
#define VCI2_ERR_NOT_SUPPORTED (-2)
#define VCI2_ERR_PARAM (-3)
#define VCI2_ERR_NOT_FOUND (-4)
#define VCI2_ERR_OVERRUN (-5)
#define VCI2_ERR_HW (-6)
#define VCI2_ERR_IN_USE (-7)
#define VCI2_QUEUE_TX 0
#define VCI2_QUEUE_RX 1

typedef struct VCI2_OBJ
{
    uint32_t timeStamp; /* 100 microseconds */
    uint32_t id;
    uint8_t lengthAndRemote; /* bits 0-3 length, bit 4 remote */
    uint8_t data[8];
} VCI2_OBJ;

/* The board configuration record of the registration library: 616 bytes. */
typedef struct XAT_BOARD_CFG
{
    uint16_t boardIndex;
    uint16_t reserved;
    uint32_t boardType;
    char description[608];
} XAT_BOARD_CFG;

typedef void (*VCI2_HANDLER)(void);

int VCI2_PrepareBoard(uint32_t boardType, uint16_t boardIndex, const char* hwParameters, uint8_t length,
                      VCI2_HANDLER outputText, VCI2_HANDLER receiveInterrupt, VCI2_HANDLER exception);
int VCI_CancelBoard(uint16_t board);
int VCI_InitCan(uint16_t board, uint8_t line, uint8_t btr0, uint8_t btr1, uint8_t mode);
int VCI_SetAccMask(uint16_t board, uint8_t line, uint32_t code, uint32_t mask);
int VCI_ConfigQueue(uint16_t board, uint8_t line, uint8_t type, uint16_t entries, uint16_t limit, uint16_t time,
                    uint16_t resolution, uint16_t* queue);
int VCI_AssignRxQueObj(uint16_t board, uint16_t queue, uint8_t mode, uint32_t id, uint32_t mask);
int VCI_StartCan(uint16_t board, uint8_t line);
int VCI_ResetCan(uint16_t board, uint8_t line);
int VCI_ReadQueObj(uint16_t board, uint16_t queue, uint16_t count, VCI2_OBJ* object);
int VCI_TransmitObj(uint16_t board, uint16_t queue, uint32_t id, uint8_t length, const uint8_t* data);
int VCI_RequestObj(uint16_t board, uint16_t queue, uint32_t id, uint8_t length);

/* Registration library: 0 success unless stated. */
int XAT_GetProductVersion(uint32_t* major, uint32_t* minor);
int XAT_CheckProductVersion(const char* library, const char* version);
/* 1 when the user chose a board (filled in), 0 when cancelled. */
int XAT_SelectHardware(void* parentWindow, XAT_BOARD_CFG* configuration);
int XAT_InstallHardware(void* parentWindow);
/* The registered board of that entry (0 first); -1 when there is none. */
int XAT_GetConfig(int entry, XAT_BOARD_CFG* configuration);

#ifdef __cplusplus
}
#endif

#endif
