// The exported functions of the bus C API. Each is a thin layer over the
// environment, a device or the date-time class, run in the shared call frame
// (orlix/c_api/support/) that turns exceptions into negative results and
// last-error texts.
#include "orlix/c_api/Orlix_Bus_API.h"

#include "orlix/c_api/bus/BuiltInPlugins.h"
#include "orlix/c_api/support/CApiLogger.h"
#include "orlix/c_api/support/CallFrame.h"
#include "orlix/c_api/support/CallerBuffers.h"
#include "orlix/c_api/support/HandleCheck.h"
#include "orlix/c_api/support/LastError.h"
#include "orlix/c_api/support/LoadRecords.h"
#include "orlix/c_api/support/ProcessLogging.h"
#include "orlix/common/Event.h"
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IObjectDictionaryInterface.h"
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"
#include "zub/DateTime.h"
#include "zub/ErrorCodes.h"
#include "zub/Thread.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdint>
#include <memory>
#include <string>

using Orx::CApi::callFrame;
using Orx::CApi::checkBuffer;
using Orx::CApi::checkDeviceHandle;
using Orx::CApi::checkPointers;
using Orx::CApi::copyText;
using Orx::CApi::CSourceLocation;
using Orx::CApi::currentExceptionResult;

namespace {

const Orx::CApi::CLoadRecords g_loadRecords("OXB_Open", __FILE__, __LINE__);

// The calling thread's last-error string; every C API library writes it
// through OXB_SetLastErrorString.
thread_local std::string t_lastError;

// Process-wide state of the life-cycle functions, which callers keep to one
// thread at a time. (Whether logging is set up is known to every C API
// library's call frame, ProcessLogging.h.)
bool g_configurationOpen = false;

const std::uint32_t kStartPause_ms = 1000;

enum : long
{
    NO_SUCH_ENTRY = -ZUB_ERR_ENOENT,
    NOTHING_QUEUED = -ZUB_ERR_EAGAIN,
    NOT_A_DIRECTORY = -ZUB_ERR_ENOTDIR,
    INVALID_ARGUMENT = -ZUB_ERR_EINVAL,
    NOT_SUPPORTED = -ZUB_ERR_ENOTSUP,
    UNEXPECTED_EXCEPTION = -ZUB_ERR_UNEXPECTED_EXCEPTION
};

// Communication-state changes, emergency messages and guarding events name
// the device they concern; every other kind is handed out without one.
dev_hdl deviceHandleOf(const Orx::CEvent& event)
{
    switch (event.getType()) {
    case Orx::CEvent::EVENT_COMM_STATE:
    case Orx::CEvent::EVENT_EMERGENCY:
    case Orx::CEvent::EVENT_GUARDING:
        return Orx::CApi::handleOf(dynamic_cast<Orx::IDeviceInterface*>(event.getSender()));
    default:
        return 0;
    }
}

bool takeOldestEvent(std::shared_ptr<Orx::CEvent>& event)
{
    return Orx::CEnvironment::getInstance()->readEventQueue(event);
}

void requestCommunicationState(Orx::CCommunicationStateRequest::Id id)
{
    Orx::CEnvironment::getInstance()->requestCommunicationStateChange(
        Orx::CCommunicationStateRequest(id));
}

// "The device <name> does not support object dictionary access." and -95.
long noObjectDictionary(const Orx::IDeviceInterface& device)
{
    Orx::CApi::setLastError("The device " + device.getName()
                            + " does not support object dictionary access.");
    return NOT_SUPPORTED;
}

unsigned short objectIndex(std::uint32_t objectId)
{
    return static_cast<unsigned short>(objectId >> 16);
}

unsigned char objectSubIndex(std::uint32_t objectId)
{
    return static_cast<unsigned char>(objectId & 0xFFu);
}

// "Y <year> M <month>D <day> H <hour> m <minute> s <second>", as the time
// traces write the calendar fields.
std::string calendarFieldsText(unsigned year, unsigned month, unsigned day, unsigned hour,
                               unsigned minute, unsigned second)
{
    return "Y " + std::to_string(year) + " M " + std::to_string(month) + "D "
           + std::to_string(day) + " H " + std::to_string(hour) + " m "
           + std::to_string(minute) + " s " + std::to_string(second);
}

} // namespace

// ---- Life cycle -------------------------------------------------------------

long OXB_Open(const char* configFolder, const char* pluginSearchPath) noexcept
{
    const CSourceLocation here = ORX_CAPI_HERE;
    return callFrame(
        here,
        [&]() -> long {
            // The frame has set up the process's logging: a user's property
            // file applies to everything this opening logs.
            if (configFolder == nullptr)
                return Orx::CApi::rejectArgument("Invalid device config path parameter");

            // Both checks come before anything is changed: a configuration
            // that is open stays open and usable when they fail.
            const boost::filesystem::path folder(configFolder);
            if (!boost::filesystem::is_directory(boost::filesystem::status(folder))) {
                Orx::CApi::setLastError(std::string("The given device config path [")
                                        + configFolder + "] is not a directory.");
                return NOT_A_DIRECTORY;
            }
            if (!boost::filesystem::exists(
                    boost::filesystem::status(folder / "device_properties.xml"))) {
                Orx::CApi::setLastError(
                    std::string("The given device config directory [") + configFolder
                    + "] does not contain the required file device_properties.xml.");
                return NO_SUCH_ENTRY;
            }

            if (g_configurationOpen) {
                OXB_Close();
                g_configurationOpen = false;
            }
            Orx::CEnvironment::getInstance()->shutdown();
            Orx::BusApi::registerBuiltInPlugins();
            if (pluginSearchPath != nullptr)
                Orx::CEnvironment::getInstance()->addPluginSearchPath(pluginSearchPath);
            Orx::CBremaEnvironmentConfigurator().configureEnvironment(configFolder);
            g_configurationOpen = true;
            return 0;
        },
        Orx::CApi::FRAME_PLUGIN_LOADING | Orx::CApi::FRAME_CONFIGURATION_CHANGE);
}

long OXB_Close() noexcept
{
    return callFrame(
        ORX_CAPI_HERE,
        []() -> long {
            Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
            environment->disconnect();
            environment->shutdown();
            g_configurationOpen = false;
            return 0;
        },
        Orx::CApi::FRAME_CONFIGURATION_CHANGE);
}

long OXB_Start() noexcept
{
    return callFrame(ORX_CAPI_HERE, []() -> long {
        Orx::CEnvironment::getInstance()->connect();
        requestCommunicationState(Orx::CCommunicationStateRequest::START);
        // Nodes that were told to start get a second to get there.
        Zub::CThread::sleep(kStartPause_ms);
        return 0;
    });
}

long OXB_Stop() noexcept
{
    return callFrame(ORX_CAPI_HERE, []() -> long {
        requestCommunicationState(Orx::CCommunicationStateRequest::SET_PREOPERATIONAL);
        return 0;
    });
}

// ---- Errors and logging -----------------------------------------------------

void OXB_SetLastErrorString(const char* text) noexcept
{
    if (text == nullptr)
        return;
    try {
        t_lastError.assign(text);
    } catch (...) {
        // Better no text than one of an earlier failure.
        t_lastError.clear();
    }
}

long OXB_GetExtendedLastErrorString(char* buffer, int32_t size) noexcept
{
    // The text is what the caller asks for: a refused buffer leaves it as it
    // is, so that a corrected call still reads it.
    if (size < 0 || (buffer == nullptr && size > 0))
        return INVALID_ARGUMENT;
    copyText(t_lastError, buffer, static_cast<std::size_t>(size));
    return 0;
}

long OXB_GetErrMsg(int32_t code, char* buffer, int32_t size) noexcept
{
    if (const long refused = checkBuffer(buffer, size))
        return refused;
    copyText(ErrorToString(code), buffer, static_cast<std::size_t>(size));
    return 0;
}

long OXB_Log(const char* message) noexcept
{
    if (message == nullptr)
        return Orx::CApi::rejectArgument("Invalid null pointer parameter");
    try {
        Orx::CApi::setUpProcessLogging();
        LOG4CPLUS_INFO(Orx::CApi::cApiLogger(), message);
        return 0;
    } catch (const std::exception& e) {
        Orx::CApi::setLastError(e.what());
        return UNEXPECTED_EXCEPTION;
    } catch (...) {
        return UNEXPECTED_EXCEPTION;
    }
}

// ---- Events -----------------------------------------------------------------

long OXB_ReadEvent(int32_t* eventId, int32_t* data, int32_t* reserved1,
                   int32_t* reserved2) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        if (const long refused = checkPointers({eventId, data, reserved1, reserved2}))
            return refused;
        std::shared_ptr<Orx::CEvent> event;
        if (!takeOldestEvent(event))
            return NOTHING_QUEUED;
        *eventId = event->getType();
        *data = static_cast<int32_t>(event->getData1());
        *reserved1 = 0;
        *reserved2 = 0;
        return 0;
    });
}

long OXB_ReadEventEx(int32_t* eventId, dev_hdl* device, int32_t* data, int32_t* reserved,
                     char* text, int32_t textSize) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        if (const long refused = checkPointers({eventId, device, data, reserved}))
            return refused;
        // Without a buffer the size means nothing.
        if (text != nullptr && textSize < 0)
            return checkBuffer(text, textSize);
        std::shared_ptr<Orx::CEvent> event;
        if (!takeOldestEvent(event))
            return NOTHING_QUEUED;
        *device = deviceHandleOf(*event);
        *eventId = event->getType();
        *data = static_cast<int32_t>(event->getData1());
        *reserved = 0;
        if (text != nullptr)
            copyText(event->toString(), text, static_cast<std::size_t>(textSize));
        return 0;
    });
}

// ---- Device access ----------------------------------------------------------

namespace {

// Runs body with the device of handle, inside the call frame; a handle that
// gives no device is refused with -22 before anything else happens.
template <class Body>
long deviceCall(dev_hdl handle, const CSourceLocation& here, Body&& body,
                unsigned clauses = Orx::CApi::FRAME_STANDARD)
{
    return callFrame(
        here,
        [&]() -> long {
            Orx::IDeviceInterface* device = checkDeviceHandle(handle, here);
            if (device == nullptr)
                return INVALID_ARGUMENT;
            return body(*device);
        },
        clauses);
}

// A read or write of an object-dictionary entry through transfer, after the
// caller's buffer and the device's dictionary have been checked.
template <class Transfer>
long dictionaryTransfer(Orx::IDeviceInterface& device, const void* data, uint32_t size,
                        Transfer&& transfer)
{
    if (const long refused = checkBuffer(data, size))
        return refused;
    Orx::IObjectDictionaryInterface* dictionary = device.getObjectDictionaryInterface();
    if (dictionary == nullptr)
        return noObjectDictionary(device);
    transfer(*dictionary);
    return 0;
}

} // namespace

long OXB_GetDevName(dev_hdl handle, char* buffer, int32_t size) noexcept
{
    return deviceCall(handle, ORX_CAPI_HERE, [&](Orx::IDeviceInterface& device) -> long {
        if (const long refused = checkBuffer(buffer, size))
            return refused;
        const std::string name = device.getName();
        copyText(name, buffer, static_cast<std::size_t>(size));
        return 0;
    });
}

long OXB_GetNodeId(dev_hdl handle) noexcept
{
    return deviceCall(handle, ORX_CAPI_HERE, [](Orx::IDeviceInterface& device) -> long {
        // Only a CANopen dictionary knows a node; the others (simulated
        // dictionaries among them) answer "not supported" without a text.
        auto* canopen = dynamic_cast<Orx::ICANopenDeviceInterface*>(device.getObjectDictionaryInterface());
        if (canopen == nullptr)
            return NOT_SUPPORTED;
        return static_cast<long>(canopen->getNodeId());
    });
}

long OXB_IsSimulated(dev_hdl handle) noexcept
{
    return deviceCall(handle, ORX_CAPI_HERE, [](Orx::IDeviceInterface& device) -> long {
        return device.isSimulated() ? 1 : 0;
    });
}

long OXB_GetDeviceProperty(dev_hdl handle, int32_t propertyId, double* value) noexcept
{
    return deviceCall(
        handle, ORX_CAPI_HERE,
        [&](Orx::IDeviceInterface& device) -> long {
            if (const long refused = checkPointers({value}))
                return refused;
            *value = device.deviceProperty(propertyId);
            return 0;
        },
        Orx::CApi::FRAME_PROPERTY_NOT_SUPPORTED);
}

long OXB_SetDeviceProperty(dev_hdl handle, int32_t propertyId, double value) noexcept
{
    return deviceCall(
        handle, ORX_CAPI_HERE,
        [&](Orx::IDeviceInterface& device) -> long {
            device.setDeviceProperty(propertyId, value);
            return 0;
        },
        Orx::CApi::FRAME_PROPERTY_NOT_SUPPORTED);
}

long OXB_ReadDevParam(dev_hdl handle, uint32_t objectId, void* data, uint32_t size,
                      uint8_t byteOrder) noexcept
{
    return deviceCall(handle, ORX_CAPI_HERE, [&](Orx::IDeviceInterface& device) -> long {
        return dictionaryTransfer(device, data, size, [&](Orx::IObjectDictionaryInterface& od) {
            od.readObjDicEntry(data, size, objectIndex(objectId), objectSubIndex(objectId),
                               byteOrder != 0);
        });
    });
}

long OXB_WriteDevParam(dev_hdl handle, uint32_t objectId, const void* data, uint32_t size,
                       uint8_t byteOrder) noexcept
{
    return deviceCall(handle, ORX_CAPI_HERE, [&](Orx::IDeviceInterface& device) -> long {
        return dictionaryTransfer(device, data, size, [&](Orx::IObjectDictionaryInterface& od) {
            od.writeObjDicEntry(data, size, objectIndex(objectId), objectSubIndex(objectId),
                                byteOrder != 0);
        });
    });
}

long OXB_SetCommState(dev_hdl handle, uint8_t request) noexcept
{
    return deviceCall(handle, ORX_CAPI_HERE, [&](Orx::IDeviceInterface& device) -> long {
        Orx::IObjectDictionaryInterface* dictionary = device.getObjectDictionaryInterface();
        if (dictionary == nullptr)
            return NOT_SUPPORTED;
        dictionary->setCommState(Orx::CCommunicationStateRequest(
            static_cast<Orx::CCommunicationStateRequest::Id>(request)));
        return 0;
    });
}

long OXB_ReadLastDevErr(dev_hdl handle, uint32_t* errorCode) noexcept
{
    return deviceCall(handle, ORX_CAPI_HERE, [&](Orx::IDeviceInterface& device) -> long {
        // Checked before the read: reading may reset the device's code.
        if (const long refused = checkPointers({errorCode}))
            return refused;
        *errorCode = device.readLastDevErr();
        return 0;
    });
}

long OXB_GetDevErrMsg(dev_hdl handle, uint32_t errorCode, char* buffer, int32_t size) noexcept
{
    return deviceCall(handle, ORX_CAPI_HERE, [&](Orx::IDeviceInterface& device) -> long {
        if (const long refused = checkBuffer(buffer, size))
            return refused;
        const std::string text = device.getDevErrMsg(errorCode);
        copyText(text, buffer, static_cast<std::size_t>(size));
        return 0;
    });
}

// ---- Time values ------------------------------------------------------------
//
// No range is checked here: the date-time class normalises what it gets. The
// records name the exported function, so these bodies run in plain try
// blocks rather than in a lambda, and set up logging as the frame would.

long OXB_GetCurrentTime(uint32_t* time) noexcept
{
    const CSourceLocation here = ORX_CAPI_HERE;
    try {
        Orx::CApi::setUpProcessLogging();
        if (const long refused = checkPointers({time}))
            return refused;
        *time = static_cast<uint32_t>(Zub::CDateTime::currentDateTime().c_time());
        return 0;
    } catch (...) {
        return currentExceptionResult(here, Orx::CApi::FRAME_STANDARD);
    }
}

long OXB_MakeTime(uint16_t year, uint8_t month, uint16_t day, uint8_t hour, uint8_t minute,
                  uint8_t second, uint32_t* time) noexcept
{
    const CSourceLocation here = ORX_CAPI_HERE;
    try {
        Orx::CApi::setUpProcessLogging();
        if (const long refused = checkPointers({time}))
            return refused;
        const Zub::CDateTime dateTime(year, month, day, hour, minute, second, 0);
        *time = static_cast<uint32_t>(dateTime.c_time());
        log4cplus::Logger& logger = Orx::CApi::cApiLogger();
        LOG4CPLUS_TRACE(logger, "OXB_MakeTime "
                                    << calendarFieldsText(year, month, day, hour, minute, second));
        LOG4CPLUS_TRACE(logger, "CDateTime " << dateTime);
        return 0;
    } catch (...) {
        return currentExceptionResult(here, Orx::CApi::FRAME_STANDARD);
    }
}

long OXB_SplitTime(uint32_t time, uint16_t* year, uint8_t* month, uint16_t* day, uint8_t* hour,
                   uint8_t* minute, uint8_t* second) noexcept
{
    const CSourceLocation here = ORX_CAPI_HERE;
    try {
        Orx::CApi::setUpProcessLogging();
        if (const long refused = checkPointers({year, month, day, hour, minute, second}))
            return refused;
        const Zub::CDateTime dateTime(static_cast<int64_t>(time));
        *year = static_cast<uint16_t>(dateTime.getYear());
        *month = static_cast<uint8_t>(dateTime.getMonth());
        *day = static_cast<uint16_t>(dateTime.getDay());
        *hour = static_cast<uint8_t>(dateTime.getHour());
        *minute = static_cast<uint8_t>(dateTime.getMinute());
        *second = static_cast<uint8_t>(dateTime.getSecond());
        log4cplus::Logger& logger = Orx::CApi::cApiLogger();
        LOG4CPLUS_TRACE(logger, "OXB_SplitTime Y " << dateTime);
        LOG4CPLUS_TRACE(logger,
                        "Results " << calendarFieldsText(*year, *month, *day, *hour, *minute,
                                                         *second));
        return 0;
    } catch (...) {
        return currentExceptionResult(here, Orx::CApi::FRAME_STANDARD);
    }
}

long OXB_TimeToStr(uint32_t time, char* buffer, uint8_t size) noexcept
{
    const CSourceLocation here = ORX_CAPI_HERE;
    try {
        Orx::CApi::setUpProcessLogging();
        if (const long refused = checkBuffer(buffer, size))
            return refused;
        const std::string text = Zub::CDateTime(static_cast<int64_t>(time)).toString();
        copyText(text, buffer, size);
        return 0;
    } catch (...) {
        return currentExceptionResult(here, Orx::CApi::FRAME_STANDARD);
    }
}
