// Test doubles of the CAN link layer: a controller that records its device
// calls and plays scripted results, and listeners that record frames.
#pragma once

#include "parlo/bus/CANListener.h"
#include "parlo/bus/StackEvent.h"
#include "parlo/common/CANMsg.h"
#include "parlo/controller/CANController.h"
#include "zub/ErrorCodes.h"
#include "zub/Thread.h"

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ParloTest {

// Records every device-level call; open, close, write and read results come
// from scripts (read results are played once each, then -790 after 1 ms).
class CFakeController : public Zub::ICANController
{
public:
    // Takes one scripted result per call and returns 0 once the script is empty. The frame is
    // recorded before the result is looked up, so written() also lists frames whose write failed:
    // with the script 0, 0, -770 the third frame is in the list.
    int writeMsg(const Zub::CCANMsg& msg) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_written.push_back(msg);
        if (m_writeResults.empty())
            return 0;
        const int result = m_writeResults.front();
        m_writeResults.pop_front();
        return result;
    }
    // Plays one scripted read per call. msg is filled only for a result of 0, while devErrData
    // gets 0x55 with any scripted result and stays untouched when the script is empty.
    int readEvent(Zub::CCANMsg& msg, unsigned int* devErrData) override
    {
        {
            // The inner block ends the lock before the sleep, so that a test can script reads or
            // call written() while the reading thread idles.
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_reads;
            if (!m_readScript.empty()) {
                const Read next = m_readScript.front();
                m_readScript.pop_front();
                if (next.result == 0)
                    msg = next.msg;
                if (devErrData)
                    *devErrData = 0x55;
                return next.result;
            }
        }
        // Keeps a polling reader from spinning on an empty script.
        Zub::CThread::sleep(1);
        return -ZUB_ERR_CAN_RX_EMPTY;
    }
    int open(Zub::eBaudRate rate) override
    {
        // The call is noted even when it is going to fail. A failing openResult leaves the rate
        // and the open state as they were.
        calls.push_back("open " + std::to_string(rate));
        if (openResult == 0) {
            m_rate = rate;
            updateOpenState(true);
        }
        return openResult;
    }
    int close() override
    {
        calls.push_back("close");
        // The controller counts as closed even when closeResult reports a failure.
        updateOpenState(false);
        return closeResult;
    }
    Zub::eBaudRate getBaudRate() const override { return m_rate; }

    // The default frame serves error results, for which readEvent leaves the caller's msg alone.
    void scriptRead(int result, const Zub::CCANMsg& msg = Zub::CCANMsg())
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readScript.push_back({result, msg});
    }
    void scriptWrites(std::initializer_list<int> results)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writeResults.insert(m_writeResults.end(), results);
    }
    // True as soon as the last entry is taken; the caller of readEvent may still be working on it.
    bool readScriptDone()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_readScript.empty();
    }
    std::vector<Zub::CCANMsg> written()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_written;
    }
    int reads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reads;
    }

    // Device filter calls, in order: "add 181", "remove 701".
    std::vector<std::string> calls;
    // These results are read without m_mutex, so set them before the call they are meant for can
    // run on another thread.
    int addResult = 0;
    int removeResult = 0;
    int openResult = 0;
    int closeResult = 0;

protected:
    int addDeviceRxFilterID(unsigned int canId) override
    {
        calls.push_back("add " + hex(canId));
        return addResult;
    }
    int removeDeviceRxFilterID(unsigned int canId) override
    {
        calls.push_back("remove " + hex(canId));
        return removeResult;
    }

private:
    struct Read
    {
        int result;
        Zub::CCANMsg msg;
    };
    static std::string hex(unsigned int v)
    {
        char text[16];
        // Upper case without prefix or leading zeros: 0x70A becomes 70A. The 8 digits of a 32-bit
        // value fit the buffer with room to spare.
        std::snprintf(text, sizeof text, "%X", v);
        return text;
    }
    std::mutex m_mutex;
    std::deque<Read> m_readScript;
    std::deque<int> m_writeResults;
    std::vector<Zub::CCANMsg> m_written;
    int m_reads = 0;
    Zub::eBaudRate m_rate = Zub::BAUDRATE_500K;
};

// Records the frames it receives and the thread they came on.
class CRecordingListener : public Zub::CCANListener
{
public:
    explicit CRecordingListener(unsigned int canId, eListenerTypes type = PDO) : CCANListener(canId, type) {}

    void processRxMsg(const Zub::CCANMsg& msg) override
    {
        // Frame and thread id go in under one lock, so the same index in frames() and threads()
        // means the same frame.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(msg);
        m_threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy, so a test can look through it while more frames arrive.
    std::vector<Zub::CCANMsg> frames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::vector<Zub::CCANMsg> m_frames;
    std::vector<std::thread::id> m_threads;
};

// Records stack events and the thread they came on.
class CRecordingEventListener : public Zub::IStackEventListener
{
public:
    void handleStackEvent(const Zub::CStackEventData& event) override
    {
        // Event and thread id keep the same index here too. The lock lets a test poll count()
        // while events arrive on another thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_threads.push_back(std::this_thread::get_id());
    }
    std::vector<Zub::CStackEventData> events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events.size();
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::vector<Zub::CStackEventData> m_events;
    std::vector<std::thread::id> m_threads;
};

} // namespace ParloTest
