/*
 * Owns the simulated I/O objects of one device and hands them out as plain interface pointers.
 * Applying properties stores them first and then creates the objects, a step that derived devices
 * can replace while storing their objects through the protected setters. Connection, dictionary
 * access and communication-state requests change nothing and leave just a trace line.
 */
#include "orlix/driver/sim/IO/SimIoDevice.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/driver/sim/AnalogIn/SimAnalogIn.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOut.h"
#include "orlix/driver/sim/DigitalIn/SimDigitalIn.h"
#include "orlix/driver/sim/DigitalOut/SimDigitalOut.h"
#include "orlix/driver/sim/SimLoggers_p.h"
#include "zub/Mutex.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

// Holds the device's state behind one pointer, so the header needs neither the mutex type nor the
// concrete I/O classes.
class CSimIoDevicePrivate
{
public:
    // Declared first, so it goes last: the I/O objects may still use it.
    std::unique_ptr<Zub::CMutex> mutex = std::make_unique<Zub::CMutex>();
    std::unique_ptr<IAnalogInInterface> analogIn;
    std::unique_ptr<IAnalogOutInterface> analogOut;
    std::unique_ptr<IDigitalInInterface> digitalIn;
    std::unique_ptr<IDigitalOutInterface> digitalOut;
};

CSimIoDevice::CSimIoDevice(const std::string& name)
    : IMultiIoInterface(name), d(std::make_unique<CSimIoDevicePrivate>())
{
}

CSimIoDevice::~CSimIoDevice()
{
    // The objects were given this device as their owner, so they are deleted while the device and
    // its lock can still be reached through d.
    d->analogIn.reset();
    d->analogOut.reset();
    d->digitalIn.reset();
    d->digitalOut.reset();
}

void CSimIoDevice::lockDeviceAccess() const
{
    // Callers pair this with unlockDeviceAccess. The getters and createIoInterfaces do not take
    // the lock themselves.
    d->mutex->lock();
}

void CSimIoDevice::unlockDeviceAccess() const
{
    d->mutex->unlock();
}

void CSimIoDevice::setProperties(const boost::property_tree::ptree& properties)
{
    // Comes first because createIoInterfaces reads the tree back through properties().
    IDeviceInterface::setProperties(properties);
    // The simulated multi-I/O device does not take a product type.
    setProductType(PRODUCT_TYPE_UNDEFINED);
    // A virtual call, made here and not in the constructor, where an override in a derived class
    // would not be reached.
    createIoInterfaces();
}

void CSimIoDevice::createIoInterfaces()
{
    const boost::property_tree::ptree& tree = properties();
    // A missing name reads as empty, which means that the object is not wanted.
    const std::string analogInName = tree.get<std::string>("AnalogInName", "");
    const std::string analogOutName = tree.get<std::string>("AnalogOutName", "");
    const std::string digitalInName = tree.get<std::string>("DigitalInName", "");
    const std::string digitalOutName = tree.get<std::string>("DigitalOutName", "");
    // Only an empty slot is filled: naming the input "A" and later "B" keeps "A" with its present
    // values.
    if (!analogInName.empty() && !d->analogIn) {
        auto analogIn = std::make_unique<CSimAnalogIn>(analogInName, this);
        // The values are loaded before the object is stored, so an exception here deletes it and
        // leaves the slot empty for a later attempt.
        analogIn->setInputsFromProperties(tree);
        d->analogIn = std::move(analogIn);
    }
    if (!analogOutName.empty() && !d->analogOut)
        d->analogOut = std::make_unique<CSimAnalogOut>(analogOutName, this);
    // The outputs take just their name from the configuration and start with no configured values.
    if (!digitalOutName.empty() && !d->digitalOut)
        d->digitalOut = std::make_unique<CSimDigitalOut>(digitalOutName, this);
    if (!digitalInName.empty() && !d->digitalIn) {
        auto digitalIn = std::make_unique<CSimDigitalIn>(digitalInName, this);
        digitalIn->setInputsFromProperties(tree);
        d->digitalIn = std::move(digitalIn);
    }
}

void CSimIoDevice::setAnalogIn(std::unique_ptr<IAnalogInInterface> object)
{
    // Takes ownership and deletes the object held before, so pointers obtained earlier from
    // AnalogIn() become invalid. The other three setters behave alike.
    d->analogIn = std::move(object);
}

void CSimIoDevice::setAnalogOut(std::unique_ptr<IAnalogOutInterface> object)
{
    d->analogOut = std::move(object);
}

void CSimIoDevice::setDigitalIn(std::unique_ptr<IDigitalInInterface> object)
{
    d->digitalIn = std::move(object);
}

void CSimIoDevice::setDigitalOut(std::unique_ptr<IDigitalOutInterface> object)
{
    d->digitalOut = std::move(object);
}

void CSimIoDevice::connectToDevice()
{
    // There is nothing to open, since the I/O objects are created by setProperties and not by
    // connecting.
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimIoDevice " << getName() << "init");
}

uint32_t CSimIoDevice::readLastDevErr()
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimIoDevice " << getName() << "readLastDevErr()");
    return 0;
}

std::string CSimIoDevice::getDevErrMsg(uint32_t /*error*/) const
{
    return "unknown";
}

IObjectDictionaryInterface* CSimIoDevice::getObjectDictionaryInterface()
{
    // The device is its own dictionary, so the pointer is valid as long as the device and must not
    // be deleted separately.
    return this;
}

IAnalogInInterface* CSimIoDevice::AnalogIn()
{
    // Null until an analog input has been created. The device keeps ownership, here and in the
    // three getters below.
    return d->analogIn.get();
}

IAnalogOutInterface* CSimIoDevice::AnalogOut()
{
    return d->analogOut.get();
}

IDigitalInInterface* CSimIoDevice::DigIn()
{
    return d->digitalIn.get();
}

IDigitalOutInterface* CSimIoDevice::DigOut()
{
    return d->digitalOut.get();
}

unsigned int CSimIoDevice::readObjDicEntry(void* /*data*/, unsigned int bufSize,
                                           unsigned short index, unsigned char subIndex,
                                           bool adjustEndian)
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimIoDevice " << getName() << "readObjDicEntry BufSize "
                                             << bufSize << " ObjDicIndex " << index
                                             << " ObjDicSub " << unsigned(subIndex)
                                             << " AdjustEndian " << int(adjustEndian));
    // The result does not show that nothing was read: a request for 4 bytes returns 4 and the
    // buffer keeps its former content, so callers should initialise it.
    return bufSize;
}

unsigned int CSimIoDevice::writeObjDicEntry(const void* /*data*/, unsigned int bufSize,
                                            unsigned short index, unsigned char subIndex,
                                            bool adjustEndian)
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimIoDevice " << getName() << "writeObjDicEntry BufSize "
                                             << bufSize << " ObjDicIndex " << index
                                             << " ObjDicSub " << unsigned(subIndex)
                                             << " AdjustEndian " << int(adjustEndian));
    // Nothing is stored, so a later read of the same entry does not bring the written bytes back.
    return bufSize;
}

void CSimIoDevice::setCommState(const CCommunicationStateRequest& request)
{
    LOG4CPLUS_TRACE(SimLog::simLogger(),
                    "CSimIoDevice " << getName() << " Communication state request: " << request);
}

} // namespace Orx
