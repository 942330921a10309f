/*
 * Extends the simulated multi-I/O device with an analog input that acquires data while the device
 * is connected. Configuration creates the I/O objects and hands them to the base class, which owns
 * them. Connecting, disconnecting and destruction fetch the analog input from there and do nothing
 * when it is missing.
 */
#include "orlix/driver/sim/IO/BufferedSimIoDevice.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogIn.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOut.h"
#include "orlix/driver/sim/DigitalIn/SimDigitalIn.h"
#include "orlix/driver/sim/DigitalOut/SimDigitalOut.h"

namespace Orx {

CBufferedSimIoDevice::CBufferedSimIoDevice(const std::string& name) : CSimIoDevice(name) {}

CBufferedSimIoDevice::~CBufferedSimIoDevice()
{
    // The base destructor deletes the input only after this body, so it still exists here.
    if (CBufferedSimAnalogIn* input = bufferedSimAnalogIn())
        input->stopDataAquisition();
}

void CBufferedSimIoDevice::connectToDevice()
{
    if (CBufferedSimAnalogIn* input = bufferedSimAnalogIn())
        input->startDataAquisition();
}

void CBufferedSimIoDevice::disconnectFromDevice()
{
    if (CBufferedSimAnalogIn* input = bufferedSimAnalogIn())
        input->stopDataAquisition();
}

void CBufferedSimIoDevice::createIoInterfaces()
{
    const boost::property_tree::ptree& tree = properties();
    const std::string& name = getName();
    // An existing object is kept, so configuring again neither replaces it nor reloads its input
    // values.
    if (tree.get_child_optional("AnalogIn") && AnalogIn() == nullptr) {
        auto analogIn = std::make_unique<CBufferedSimAnalogIn>(name + "_AnalogIn", this);
        analogIn->setInputsFromProperties(tree);
        setAnalogIn(std::move(analogIn));
    }
    if (tree.get_child_optional("AnalogOut") && AnalogOut() == nullptr)
        setAnalogOut(std::make_unique<CSimAnalogOut>(name + "_AnalogOut", this));
    if (tree.get_child_optional("DigitalOut") && DigOut() == nullptr)
        setDigitalOut(std::make_unique<CSimDigitalOut>(name + "_DigitalOut", this));
    if (tree.get_child_optional("DigitalIn") && DigIn() == nullptr) {
        auto digitalIn = std::make_unique<CSimDigitalIn>(name + "_DigitalIn", this);
        digitalIn->setInputsFromProperties(tree);
        setDigitalIn(std::move(digitalIn));
    }
}

CBufferedSimAnalogIn* CBufferedSimIoDevice::bufferedSimAnalogIn()
{
    // The cast also yields null for a null pointer or an analog input of another type, so callers
    // need just one test.
    return dynamic_cast<CBufferedSimAnalogIn*>(AnalogIn());
}

} // namespace Orx
