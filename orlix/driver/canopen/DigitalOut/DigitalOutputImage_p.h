// The output image shared by the digital output drivers of CiA 401 and CiA
// 404 nodes: four groups of eight outputs, read from the node once, then kept
// by the driver's own writes. A masked write sends only the groups the mask
// touches; within a group, bits of the values outside the mask are sent too
// (what every digital output of the system does). Changed outputs get channel
// event 2. Callers hold the device lock around every call. Internal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace Orx {

class IIoDeviceInterface;

class CDigitalOutputImage
{
public:
    static constexpr unsigned int MAX_GROUPS = 4;
    static constexpr int EVENT_OUTPUT_CHANGED = 2;

    // Reads group i into its byte; throws on failure.
    using GroupReader = std::function<void(unsigned int group, unsigned char& value)>;
    // Sends the byte of group i; throws on failure (the image stays).
    using GroupWriter = std::function<void(unsigned int group, unsigned char value)>;

    // The image word; the node's groups are read on first use.
    std::uint32_t word(unsigned int groups, const GroupReader& read);
    // Re-reads every group.
    void refresh(unsigned int groups, const GroupReader& read);
    // Sends group by group while mask bits remain; events for changed bits.
    void write(std::uint32_t mask, std::uint32_t values, unsigned int groups, const GroupReader& read,
               const GroupWriter& send, IIoDeviceInterface& io);
    // Replaces one group's byte; events for changed bits.
    void updateGroup(unsigned int group, unsigned char value, IIoDeviceInterface& io);

private:
    void store(unsigned int group, unsigned char value, IIoDeviceInterface& io);

    std::array<unsigned char, MAX_GROUPS> m_image{};
    bool m_valid = false;
};

} // namespace Orx
