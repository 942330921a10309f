// An LED illumination array on a serial object-access line (a CRixBus): an
// analog-output device with one output per LED channel, bank, group and the
// global channel (value = brightness, 0 to 100 on hardware version 1, 0 to
// 32767 otherwise), object-dictionary access to the array, and the LED array
// model. On connect it opens or finds the array, reads its layout (hardware
// version 2), creates its channel objects when "ReadConfigFromDevice" is set
// and, when the array has inputs, polls them on "LedArrayPollingThread".
//
// Every object transfer holds the device lock, retries once after a missing
// acknowledge (a line feed, then a pause of the array's retry pause + 20 ms)
// and reports failures as exceptions: CRixDeviceException for the line,
// std::invalid_argument for buffer sizes, COutOfRangeException for channels
// and brightness.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IObjectDictionaryInterface.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/driver/ledarray/ILedArrayInterface.h"

#include <memory>
#include <string>

struct RixDev;

namespace Orx {

class LedArrayAnalogOutDevicePrivate;

class CLedArrayAnalogOutDevice : public IAnalogOutInterface,
                                 public IDeviceInterface,
                                 public IObjectDictionaryInterface,
                                 public ILedArrayInterface
{
public:
    explicit CLedArrayAnalogOutDevice(const std::string& name);
    // Ends the polling thread before anything it uses goes.
    ~CLedArrayAnalogOutDevice() override;

    // Rounded to the nearest integer (halves away from zero); a bank or the
    // global channel then refreshes its members' channel objects.
    void writeOutput(unsigned int channel, double value) override;
    double readOutput(unsigned int channel) override;
    // C on hardware version 1, else C + B + G + 1.
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    // "HardwareVersion", "ReadConfigFromDevice"; absent or unreadable keys
    // keep the model's values.
    void setProperties(const boost::property_tree::ptree& properties) override;
    void connectToDevice() override;
    // Stops the polling thread and returns once it has ended; the bus closes
    // the line.
    void disconnectFromDevice() override;
    uint32_t readLastDevErr() override;
    // "No error".
    std::string getDevErrMsg(uint32_t error) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    // The bus must be a CRixBus, whose record the device then uses.
    void setBus(std::shared_ptr<IBus> bus) override;

    // Sizes 1, 2 and 4 return 4; larger sizes read in segments and return the
    // bytes read. The trailing flag is ignored.
    unsigned int readObjDicEntry(void* buffer, unsigned int size, unsigned short index, unsigned char subIndex,
                                 bool adjustEndian) override;
    // Sizes 1, 2 and 4; returns 4.
    unsigned int writeObjDicEntry(const void* buffer, unsigned int size, unsigned short index,
                                  unsigned char subIndex, bool adjustEndian) override;
    void setCommState(const CCommunicationStateRequest& request) override;

    // Searches the line for the array; CDeviceAccessException when none answers.
    void autoDetectSerialChannel();
    // Counts the bank objects 2101h + n and their channels, then reads the
    // group count 2200h (0 when it does not exist). A layout that its
    // objects cannot address (ledArrayLayoutFault) throws
    // CDeviceAccessException naming the array and the count. The counts take
    // the layout, or what was counted up to a failure, only when every
    // output and group table of it has its own object; else they keep their
    // values.
    void detectChannelsBanksAndGroups(RixDev& dev, unsigned short& channels, unsigned short& banks,
                                      unsigned short& groups);
    RixDev& rixDevice();
    bool isPolling() const;

private:
    friend class LedArrayAnalogOutDevicePrivate;
    std::unique_ptr<LedArrayAnalogOutDevicePrivate> d;
};

} // namespace Orx
