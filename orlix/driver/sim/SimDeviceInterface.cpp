/*
 * Gives simulated devices their common behaviour: an access lock, an object dictionary in memory
 * and fixed error answers. Connecting, the error query, dictionary access and communication-state
 * requests go through the bus check before anything else. Locking and preloading dictionary
 * entries skip it, so a device can be filled before its bus is connected.
 */
#include "orlix/driver/sim/SimDeviceInterface.h"

#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/driver/sim/Bus/SimBus.h"
#include "orlix/driver/sim/SimLoggers_p.h"
#include "orlix/driver/sim/SimObjectDictionary.h"
#include "zub/Mutex.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

// Each device gets its own lock and dictionary, so entries written to one device do not show up in
// another.
CSimDeviceInterface::CSimDeviceInterface(const std::string& name)
    : IDeviceInterface(name), m_Mutex(std::make_unique<Zub::CMutex>()),
      m_ObjectDictionary(std::make_unique<CSimObjectDictionary>())
{
}

CSimDeviceInterface::~CSimDeviceInterface() = default;

void CSimDeviceInterface::lockDeviceAccess() const
{
    // The dictionary methods below do not take this lock, so a caller that wants several accesses
    // to stay together holds it around them.
    m_Mutex->lock();
}

void CSimDeviceInterface::unlockDeviceAccess() const
{
    m_Mutex->unlock();
}

void CSimDeviceInterface::connectToDevice()
{
    checkBus();
}

uint32_t CSimDeviceInterface::readLastDevErr()
{
    // An exception from the check replaces the answer, so a returned 0 also means that the check
    // was passed.
    checkBus();
    return 0;
}

std::string CSimDeviceInterface::getDevErrMsg(uint32_t /*error*/) const
{
    return "unknown error";
}

IObjectDictionaryInterface* CSimDeviceInterface::getObjectDictionaryInterface()
{
    // Hands out the device and not m_ObjectDictionary, so callers pass through the bus check and
    // the trace line.
    return this;
}

unsigned int CSimDeviceInterface::readObjDicEntry(void* data, unsigned int bufSize,
                                                  unsigned short index, unsigned char subIndex,
                                                  bool adjustEndian)
{
    // Runs before the dictionary is touched, so an exception here leaves the caller's buffer as it
    // was.
    checkBus();
    LOG4CPLUS_TRACE(SimLog::simLogger(),
                    "CSimDeviceInterface " << getName() << "readObjDicEntry BufSize " << bufSize
                                           << " ObjDicIndex " << index << " ObjDicSub "
                                           << unsigned(subIndex) << " AdjustEndian "
                                           << int(adjustEndian));
    // Bytes keep the order given: there is no byte order to adjust.
    m_ObjectDictionary->readObjDicEntry(data, bufSize, index, subIndex);
    // The requested size comes back whatever the dictionary held, so it does not tell whether the
    // entry exists.
    return bufSize;
}

unsigned int CSimDeviceInterface::writeObjDicEntry(const void* data, unsigned int bufSize,
                                                   unsigned short index, unsigned char subIndex,
                                                   bool adjustEndian)
{
    checkBus();
    LOG4CPLUS_TRACE(SimLog::simLogger(),
                    "CSimDeviceInterface " << getName() << "writeObjDicEntry BufSize " << bufSize
                                           << " ObjDicIndex " << index << " ObjDicSub "
                                           << unsigned(subIndex) << " AdjustEndian "
                                           << int(adjustEndian));
    // As in reading, adjustEndian is only logged and the bytes are passed on in the order given.
    m_ObjectDictionary->writeObjDicEntry(data, bufSize, index, subIndex);
    return bufSize;
}

void CSimDeviceInterface::setCommState(const CCommunicationStateRequest& request)
{
    checkBus();
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimDeviceInterface " << getName()
                                             << " Communication state request: " << request);
}

void CSimDeviceInterface::addObjDicEntry(const void* data, unsigned int size, uint32_t index)
{
    // The upper 16 bits are the index and the lowest 8 the subindex: 0x12340005 gives 0x1234 and
    // 5. Bits 8 to 15 are ignored.
    m_ObjectDictionary->writeObjDicEntry(data, size, static_cast<unsigned short>(index >> 16),
                                         static_cast<unsigned char>(index & 0xFF));
}

CSimBus* CSimDeviceInterface::simBus() const
{
    // Looked up on each call and not kept, because a device joins its bus only after construction.
    return CSimBus::of(this);
}

void CSimDeviceInterface::checkBus() const
{
    CSimBus::checkConnected(simBus(), getName());
}

} // namespace Orx
