// A logical device that writes down, in order and from any thread, which
// changed process data it was told of.
#pragma once

#include "parlo/device/LogicalDevice.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace ParloTest {

// Lets the bus thread add lines while the test thread reads them. Readers get a copy made under
// the lock, so later additions do not disturb them.
class CJournal
{
public:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // Takes no lock itself: lines() does, and std::mutex must not be locked twice by one thread.
    std::size_t size() const { return lines().size(); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// "who 6041/00"
inline std::string hexKey(const char* who, unsigned short index, unsigned char sub)
{
    // The key part takes 8 characters, so names of up to 39 fit; snprintf cuts longer ones.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %04X/%02X", who, index, sub);
    return buf;
}

class CRecordingDevice : public Zub::CLogicalDevice
{
public:
    CRecordingDevice(Zub::CRemoteDevice* node, unsigned char index, CJournal& journal, const char* name)
        : Zub::CLogicalDevice(node, index)
        , m_journal(journal)
        , m_name(name)
    {
    }

protected:
    // The index arrives as the node reported it, not moved back to the base range.
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override
    {
        m_journal.add(hexKey(m_name, index, subIndex));
    }

private:
    // Journal and name are only referred to, so both must outlive the device.
    CJournal& m_journal;
    const char* m_name;
};

} // namespace ParloTest
