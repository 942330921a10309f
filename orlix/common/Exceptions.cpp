/*
 * Composes the texts of the exception classes and logs many of them at WARN while they are being
 * constructed. The message builders are static because they run in the initialiser of the standard
 * base, before the object's own members exist. Device error codes become text in codeText; an SDO
 * failure may add the object address to that text and then passes the finished string to the
 * device exception's constructor. A device error code is stored with the sign it came with and
 * turned into its magnitude only when read.
 */
#include "orlix/common/Exceptions.h"

#include "orlix/common/Loggers.h"
#include "orlix/common/NamedObject.h"
#include "zub/ErrorCodes.h"
#include "zub/Magnitude.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <limits>
#include <locale>
#include <sstream>

namespace Orx {

namespace {

// Code of "Unexpected exception during program execution".
constexpr int kUnexpectedExceptionCode = 515;

// SDO transfer errors carry the object address in their text.
constexpr unsigned kSdoErrorFirst = 1024;
// Both ends belong to the range, 0x400 to 0x4FF in hexadecimal.
constexpr unsigned kSdoErrorLast = 1279;

// The level is tested here because forcedLog writes without testing it; this also means prefix and
// text are joined only when the record will be written.
void logWarning(const std::string& prefix, const std::string& text)
{
    log4cplus::Logger& logger = exceptionLogger();
    if (logger.isEnabledFor(log4cplus::WARN_LOG_LEVEL))
        logger.forcedLog(log4cplus::WARN_LOG_LEVEL, prefix + text);
}

void logException(const std::string& text)
{
    logWarning("Exception: ", text);
}

// The text function receives the code with its sign, while the numbers shown come from the
// magnitude: 515 and -515 both start with "Error 0x203 (515d) - ".
std::string codeText(int errorCode, CDeviceAccessException::ErrorTextFunction textFunction)
{
    // A missing text function falls back to the SDK table rather than crash.
    const char* text = textFunction ? textFunction(errorCode) : ErrorToString(errorCode);
    const unsigned m = Zub::magnitude(errorCode);
    std::ostringstream out;
    // A global locale with digit grouping could otherwise print 1024 as "1,024".
    out.imbue(std::locale::classic());
    // A text function may return null for a code; streaming a null character pointer is undefined,
    // so an empty text takes its place.
    out << "Error 0x" << std::hex << std::nouppercase << m << " (" << std::dec << m << "d) - "
        << (text ? text : "");
    return out.str();
}

} // namespace

// ---------------------------------------------------------------------------

CConfigurationException::CConfigurationException(const std::string& message)
    : std::logic_error(message)
{
    logException(what());
}

CConfigurationException::CConfigurationException(const INamedObject* object,
                                                 const std::string& message)
    : std::logic_error(buildErrorMessage(object, message))
{
}

CConfigurationException::~CConfigurationException() = default;

std::string CConfigurationException::buildErrorMessage(const INamedObject* object,
                                                       const std::string& message)
{
    // A null object gets a placeholder name, so reporting the error does not itself dereference
    // null.
    const std::string name = object ? object->getName() : std::string("<null object>");
    return name + " caused exception: " + message;
}

CParserException::CParserException(const std::string& message)
    : std::logic_error(message)
{
    logException(what());
}

CParserException::~CParserException() = default;

CPropertyException::CPropertyException(const std::string& message)
    : std::logic_error(message)
{
    logException(what());
}

CPropertyException::~CPropertyException() = default;

CUnsupportedOperation::CUnsupportedOperation(const std::string& message)
    : std::logic_error(message)
{
    logException(what());
}

CUnsupportedOperation::~CUnsupportedOperation() = default;

CPluginLoadingException::CPluginLoadingException(const std::string& message)
    : std::runtime_error(message)
{
    logWarning("PluginLoadingException: ", message);
}

CPluginLoadingException::~CPluginLoadingException() = default;

CNullPointerException::CNullPointerException(const std::string& message)
    : std::runtime_error(message)
{
}

CNullPointerException::~CNullPointerException() = default;

void CNullPointerException::throwIfNull(const void* pointer, const std::string& message)
{
    if (!pointer)
        throw CNullPointerException(message);
}

// ---------------------------------------------------------------------------

CDeviceAccessException::CDeviceAccessException(int errorCode)
    : CDeviceAccessException(errorCode, &ErrorToString)
{
}

CDeviceAccessException::CDeviceAccessException(int errorCode, ErrorTextFunction textFunction)
    : std::runtime_error(buildErrorMessage(errorCode, textFunction)), m_errorCode(errorCode)
{
    // The record composes the text again, asking the text function once more.
    log4cplus::Logger& logger = exceptionLogger();
    // logException tests the level too, but only after its argument has been composed. Testing it
    // here spares the second call of the text function when WARN is off.
    if (logger.isEnabledFor(log4cplus::WARN_LOG_LEVEL))
        logException(buildErrorMessage(errorCode, textFunction));
}

CDeviceAccessException::CDeviceAccessException(int errorCode, const std::string& message)
    : std::runtime_error(message), m_errorCode(errorCode)
{
    logException(what());
}

CDeviceAccessException::CDeviceAccessException(const std::string& message)
    : std::runtime_error(message), m_errorCode(kUnexpectedExceptionCode)
{
    logException(what());
}

CDeviceAccessException::~CDeviceAccessException() = default;

int CDeviceAccessException::getErrorCode() const
{
    // A stored -1025 is returned as 1025. INT_MIN has the magnitude 2147483648, one more than an
    // int holds, and is returned as 2147483647.
    const unsigned m = Zub::magnitude(m_errorCode);
    // INT_MIN has no positive counterpart; keep the result a valid positive int.
    return m > static_cast<unsigned>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(m);
}

std::string CDeviceAccessException::buildErrorMessage(int errorCode,
                                                      ErrorTextFunction textFunction)
{
    return codeText(errorCode, textFunction);
}

// Handing over only a string selects the base constructor that stores the fixed code 515 and logs
// the text, so errorCode survives only as part of the message.
CSdoTransferException::CSdoTransferException(int errorCode, std::uint8_t nodeId,
                                             std::uint16_t objIndex, std::uint8_t subIndex)
    : CDeviceAccessException(buildErrorMessage(errorCode, nodeId, objIndex, subIndex))
{
}

CSdoTransferException::~CSdoTransferException() = default;

std::string CSdoTransferException::buildErrorMessage(int errorCode, std::uint8_t nodeId,
                                                     std::uint16_t objIndex,
                                                     std::uint8_t subIndex)
{
    std::string text = codeText(errorCode, &ErrorToString);
    const unsigned m = Zub::magnitude(errorCode);
    // Compared by magnitude, so -1025 counts as an SDO error just as 1025 does. Codes outside the
    // range keep the plain text without node or object address.
    if (m < kSdoErrorFirst || m > kSdoErrorLast)
        return text;

    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Base and case manipulators stay in force until changed, so each number sets its own. Index
    // 0x60FF, sub-index 10 and node 10 give "60FFsub10" and "0xa (10d)". The casts to unsigned
    // matter for the eight-bit values, which the stream would otherwise write as characters.
    out << text << " when accessing object dictionary entry " << std::hex << std::uppercase
        << static_cast<unsigned>(objIndex) << std::dec << "sub" << static_cast<unsigned>(subIndex)
        << " of CANopen node " << " 0x" << std::hex << std::nouppercase
        << static_cast<unsigned>(nodeId) << " (" << std::dec << static_cast<unsigned>(nodeId)
        << "d).";
    return out.str();
}

// ---------------------------------------------------------------------------

COutOfRangeException::COutOfRangeException(double minimum, double value, double maximum,
                                           const std::string& message)
    : std::range_error(buildErrorMessage(minimum, value, maximum, message)),
      m_minimum(minimum), m_value(value), m_maximum(maximum)
{
}

COutOfRangeException::~COutOfRangeException() = default;

std::string COutOfRangeException::buildErrorMessage(double minimum, double value,
                                                    double maximum, const std::string& message)
{
    // Default stream format (six significant digits), independent of the
    // global locale so a decimal comma never sneaks in.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Message "Speed" with minimum 0, value 12.5 and maximum 10 gives "Speed Value 12.5 - range
    // [0...10]". Larger numbers are rounded in the text, 1234567 to 1.23457e+06; the accessors
    // return the exact ones.
    out << message << " Value " << value << " - range [" << minimum << "..." << maximum << "]";
    return out.str();
}

// ---------------------------------------------------------------------------

CBadCastException::CBadCastException(const std::string& message)
    : std::bad_cast(), m_message(message)
{
    logException(m_message);
}

CBadCastException::~CBadCastException() = default;

const char* CBadCastException::what() const noexcept
{
    // The pointer refers to this object's own string, so it is valid only while the exception
    // lives and is not assigned to.
    return m_message.c_str();
}

} // namespace Orx
