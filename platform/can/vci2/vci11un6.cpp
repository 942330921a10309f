// Stand-in VCI 2 library over the virtual CAN network.
#include "platform/can/vci2/vci2.h"

#include "platform/can/net/VirtualCanNet.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

// Emulates the VCI 2 driver with a table of 16 prepared boards, where the slot index is the board
// handle. A board is prepared, its queues are configured, which opens the network port, and it is
// started before it can send. Both transmit calls share one send helper, while reads poll the port
// directly without a thread or extra buffer. Each entry point first gives a result forced by a
// test, if there is one.
#define VCI2_API extern "C" __attribute__((visibility("default")))

namespace {

// Queue numbers are 0 until VCI_ConfigQueue hands them out, and port is 0 until the receive queue
// is configured.
struct Board
{
    int64_t objectId = 0;
    uint16_t txEntries = 1024;
    uint16_t txQueue = 0;
    uint16_t rxQueue = 0;
    int port = 0;
    bool started = false;
    bool pending = false; // a frame held back behind an overrun report
    vcan_frame held = {};
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
};

std::mutex g_mutex; // guards the table
std::unique_ptr<Board> g_boards[16];

// The table keeps ownership of the returned board; null means a handle of 16 or more, or an empty
// slot.
Board* board(uint16_t handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return handle < 16 ? g_boards[handle].get() : nullptr;
}

bool forced(const char* function, int& result)
{
    int64_t value = 0;
    if (!vcanTakeForcedResult(function, &value))
        return false;
    result = static_cast<int>(value);
    return true;
}

// Leaves the calling function with the forced value before any argument is checked or any board is
// touched.
#define FORCED(name)                                                                                             \
    do {                                                                                                         \
        int forcedResult;                                                                                        \
        if (forced(name, forcedResult))                                                                          \
            return forcedResult;                                                                                 \
    } while (0)

// Shared by data and remote frames. The queue must be the one given out for transmit, and the
// board needs both an open port and a start, otherwise the result is VCI2_ERR_HW.
int send(uint16_t handle, uint16_t queue, uint32_t id, uint8_t length, const uint8_t* data, bool remote)
{
    Board* b = board(handle);
    if (b == nullptr || queue != b->txQueue || length > 8)
        return VCI2_ERR_PARAM;
    if (b->port == 0 || !b->started)
        return VCI2_ERR_HW;
    vcan_frame frame = {};
    frame.id = id & 0x1FFFFFFFu;
    frame.remote = remote ? 1 : 0;
    frame.len = length;
    // Remote frames come with null data: their length is kept and the bytes stay zero.
    if (data)
        std::memcpy(frame.data, data, length);
    switch (vcanPortSend(b->port, &frame, 0)) {
    case VCAN_OK:
        return VCI2_OK;
    case VCAN_FULL:
        // VCI 2 reports a full transmit queue as 0, not as a negative error; with a wait of 0 it
        // is reported at once.
        return 0;
    default:
        return VCI2_ERR_HW;
    }
}

} // namespace

VCI2_API int VCI2_PrepareBoard(uint32_t boardType, uint16_t boardIndex, const char*, uint8_t, VCI2_HANDLER,
                               VCI2_HANDLER, VCI2_HANDLER)
{
    FORCED("VCI2_PrepareBoard");
    int64_t objectId = 0;
    bool found = false;
    // Ends either at a board matching both index and type, leaving its objectId set, or at the end
    // of the list through the return.
    for (int index = 0; !found; ++index) {
        vcan_identity identity;
        if (vcanInterfaceAt(VCAN_KIND_VCI2, index, &identity, &objectId) != VCAN_OK)
            return VCI2_ERR_NOT_FOUND;
        found = identity.number == boardIndex && identity.type == boardType;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& b : g_boards)
        if (b && b->objectId == objectId)
            return VCI2_ERR_IN_USE;
    for (uint16_t h = 0; h < 16; ++h) {
        if (!g_boards[h]) {
            g_boards[h].reset(new Board);
            g_boards[h]->objectId = objectId;
            // Success is the handle itself, 0 to 15, and not VCI2_OK, so 0 is a valid board here
            // and only negative results are errors.
            return h;
        }
    }
    return VCI2_ERR_GENERAL;
}

VCI2_API int VCI_CancelBoard(uint16_t handle)
{
    FORCED("VCI_CancelBoard");
    std::unique_ptr<Board> gone;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (handle >= 16 || !g_boards[handle])
            return VCI2_ERR_PARAM;
        // The slot is free once the pointer is moved out; the port is then closed outside the
        // table lock.
        gone = std::move(g_boards[handle]);
    }
    if (gone->port != 0)
        vcanPortClose(gone->port);
    return VCI2_OK;
}

VCI2_API int VCI_InitCan(uint16_t handle, uint8_t, uint8_t, uint8_t, uint8_t)
{
    FORCED("VCI_InitCan");
    return board(handle) ? VCI2_OK : VCI2_ERR_PARAM;
}

VCI2_API int VCI_SetAccMask(uint16_t handle, uint8_t, uint32_t, uint32_t)
{
    FORCED("VCI_SetAccMask");
    return board(handle) ? VCI2_OK : VCI2_ERR_PARAM;
}

VCI2_API int VCI_ConfigQueue(uint16_t handle, uint8_t, uint8_t type, uint16_t entries, uint16_t, uint16_t, uint16_t,
                             uint16_t* queue)
{
    FORCED("VCI_ConfigQueue");
    Board* b = board(handle);
    if (b == nullptr || queue == nullptr || entries == 0)
        return VCI2_ERR_PARAM;
    // Configuring the transmit queue only stores its size, because the port is opened with both
    // capacities by the receive queue below. The transmit queue therefore has to come first;
    // otherwise the port gets the earlier or default size of 1024.
    if (type == VCI2_QUEUE_TX) {
        b->txEntries = entries;
        b->txQueue = 1;
        *queue = 1;
        return VCI2_OK;
    }
    // An interface has one port, so an earlier one is closed before the new size can be applied;
    // the board's own port would otherwise block the open.
    if (b->port != 0)
        vcanPortClose(b->port);
    b->port = 0;
    if (vcanPortOpen(b->objectId, entries, b->txEntries, &b->port) != VCAN_OK)
        return VCI2_ERR_HW;
    b->rxQueue = 2;
    *queue = 2;
    return VCI2_OK;
}

VCI2_API int VCI_AssignRxQueObj(uint16_t handle, uint16_t queue, uint8_t, uint32_t, uint32_t)
{
    FORCED("VCI_AssignRxQueObj");
    Board* b = board(handle);
    // The id and mask are not used: the call only confirms that the queue is the configured
    // receive queue.
    return (b && queue == b->rxQueue) ? VCI2_OK : VCI2_ERR_PARAM;
}

VCI2_API int VCI_StartCan(uint16_t handle, uint8_t)
{
    FORCED("VCI_StartCan");
    Board* b = board(handle);
    if (b == nullptr)
        return VCI2_ERR_PARAM;
    b->started = true;
    return VCI2_OK;
}

VCI2_API int VCI_ResetCan(uint16_t handle, uint8_t)
{
    FORCED("VCI_ResetCan");
    Board* b = board(handle);
    if (b == nullptr)
        return VCI2_ERR_PARAM;
    b->started = false;
    return VCI2_OK;
}

VCI2_API int VCI_ReadQueObj(uint16_t handle, uint16_t queue, uint16_t count, VCI2_OBJ* object)
{
    FORCED("VCI_ReadQueObj");
    Board* b = board(handle);
    // count must not be 0, but whatever its value at most one object is filled per call.
    if (b == nullptr || object == nullptr || count == 0 || queue != b->rxQueue || b->port == 0)
        return VCI2_ERR_PARAM;
    vcan_frame frame;
    if (b->pending) {
        frame = b->held;
        b->pending = false;
    } else {
        int overrun = 0;
        if (vcanPortReceive(b->port, &frame, 0, &overrun) != VCAN_OK)
            return 0;
        // The frame that came with the overrun flag has already left the port, so it is held and
        // given out by the next call. An overrun before frame A thus reads as VCI2_ERR_OVERRUN,
        // then A, then later frames.
        if (overrun) {
            b->held = frame;
            b->pending = true;
            return VCI2_ERR_OVERRUN;
        }
    }
    std::memset(object, 0, sizeof *object);
    // Ticks of 100 microseconds since the board was prepared, taken at reading: 12345 microseconds
    // gives 123. The 32-bit value wraps after about 4.97 days.
    object->timeStamp = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - b->origin).count() / 100);
    object->id = frame.id;
    // A remote frame of length 8 becomes 0x18.
    object->lengthAndRemote = static_cast<uint8_t>((frame.len & 0x0F) | (frame.remote ? 0x10 : 0));
    std::memcpy(object->data, frame.data, 8);
    return VCI2_OK;
}

VCI2_API int VCI_TransmitObj(uint16_t handle, uint16_t queue, uint32_t id, uint8_t length, const uint8_t* data)
{
    FORCED("VCI_TransmitObj");
    // Null data is accepted for an empty frame only; send would otherwise transmit zero bytes
    // under the given length.
    if (data == nullptr && length > 0)
        return VCI2_ERR_PARAM;
    return send(handle, queue, id, length, data, false);
}

VCI2_API int VCI_RequestObj(uint16_t handle, uint16_t queue, uint32_t id, uint8_t length)
{
    FORCED("VCI_RequestObj");
    return send(handle, queue, id, length, nullptr, true);
}
