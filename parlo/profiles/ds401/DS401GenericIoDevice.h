// The master's profile object of a CiA 401 generic I/O node (logical device
// 0): up to four functionalities, chosen by the device type's bits 16 to 19
// when the node is initialised, each finding its own channels. Input changes
// that arrive in PDOs go to the functionality's listener.
#pragma once

#include "parlo/device/LogicalDevice.h"
#include "parlo/profiles/ds401/DS401AnalogFunctionality.h"
#include "parlo/profiles/ds401/DS401DigitalFunctionality.h"

#include <memory>

namespace Zub {

class CDeviceTypeObject;
class CDS401GenericIoDevicePrivate;

class PARLO_EXPORT CDS401GenericIoDevice : public CLogicalDevice
{
public:
    explicit CDS401GenericIoDevice(CRemoteDevice* device);
    // Deletes the functionalities.
    ~CDS401GenericIoDevice() override;

    // Fills an empty slot with createFunctionalityObject (true, also when
    // that gives null); false for a filled slot or an unknown id.
    bool createFunctionality(eDS401FunctionalityId id);
    // Null for an empty slot or an unknown id.
    CDS401Functionality* getFunctionality(eDS401FunctionalityId id) const;
    CDS401DigInFunctionality* DigIn() const;
    CDS401DigOutFunctionality* DigOut() const;
    CDS401AnalogInFunctionality* AnalogIn() const;
    CDS401AnalogOutFunctionality* AnalogOut() const;

    static bool isFunctionalityPresent(unsigned int deviceType, eDS401FunctionalityId id);
    // Bit 23: the node's PDO mapping can be changed.
    static bool isDevPdoMapSupp(unsigned int deviceType);

    // The logical device's own, then setupFunctionalities.
    int initCommParam() override;
    // Reads the device type and sets up digital inputs, digital outputs,
    // analog outputs and analog inputs in this order, up to the first
    // failure; the last result.
    virtual int setupFunctionalities();
    // Creates the functionality the device type announces when its slot is
    // empty; inits whatever the slot then holds (0 for an empty one).
    virtual int setupFunctionality(eDS401FunctionalityId id, const CDeviceTypeObject& deviceType);
    // The default class of each id, owned by the caller; null for others.
    virtual CDS401Functionality* createFunctionalityObject(eDS401FunctionalityId id);

    const char* getEmcyErrMsg(int code) const override;

protected:
    // Takes the functionality into the slot of its kind; false (not taken)
    // when the slot is filled.
    bool addFunctionality(CDS401Functionality* functionality);
    // Digital inputs for 6000h, 6010h ... 61F0h, analog inputs for
    // 6400h-6402h; other objects and missing functionalities are ignored.
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;

private:
    std::unique_ptr<CDS401GenericIoDevicePrivate> d;
};

} // namespace Zub
