// Exception classes of the class layer. Callers catch them by their standard
// bases (the C APIs rely on std::range_error, std::runtime_error and
// CDeviceAccessException), so every base below is part of the contract.
// Most constructors write "Exception: <text>" at WARN to "ExceptionLogger";
// copies and moves never log.
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace Orx {

class INamedObject;

class ORLIX_COMMON_EXPORT CConfigurationException : public std::logic_error
{
public:
    explicit CConfigurationException(const std::string& message);
    // Text "<object name> caused exception: <message>"; does not log.
    CConfigurationException(const INamedObject* object, const std::string& message);
    CConfigurationException(const CConfigurationException& other) = default;
    CConfigurationException(CConfigurationException&& other) = default;
    CConfigurationException& operator=(const CConfigurationException& other) = default;
    CConfigurationException& operator=(CConfigurationException&& other) = default;
    ~CConfigurationException() override;

private:
    static std::string buildErrorMessage(const INamedObject* object, const std::string& message);
};

class ORLIX_COMMON_EXPORT CParserException : public std::logic_error
{
public:
    explicit CParserException(const std::string& message);
    CParserException(const CParserException& other) = default;
    CParserException(CParserException&& other) = default;
    CParserException& operator=(const CParserException& other) = default;
    CParserException& operator=(CParserException&& other) = default;
    ~CParserException() override;
};

class ORLIX_COMMON_EXPORT CPropertyException : public std::logic_error
{
public:
    explicit CPropertyException(const std::string& message);
    CPropertyException(const CPropertyException& other) = default;
    CPropertyException(CPropertyException&& other) = default;
    CPropertyException& operator=(const CPropertyException& other) = default;
    CPropertyException& operator=(CPropertyException&& other) = default;
    ~CPropertyException() override;
};

class ORLIX_COMMON_EXPORT CUnsupportedOperation : public std::logic_error
{
public:
    explicit CUnsupportedOperation(const std::string& message);
    CUnsupportedOperation(const CUnsupportedOperation& other) = default;
    CUnsupportedOperation(CUnsupportedOperation&& other) = default;
    CUnsupportedOperation& operator=(const CUnsupportedOperation& other) = default;
    CUnsupportedOperation& operator=(CUnsupportedOperation&& other) = default;
    ~CUnsupportedOperation() override;
};

// Logs "PluginLoadingException: <message>" instead of the usual prefix.
class ORLIX_COMMON_EXPORT CPluginLoadingException : public std::runtime_error
{
public:
    explicit CPluginLoadingException(const std::string& message);
    CPluginLoadingException(const CPluginLoadingException& other) = default;
    CPluginLoadingException(CPluginLoadingException&& other) = default;
    CPluginLoadingException& operator=(const CPluginLoadingException& other) = default;
    CPluginLoadingException& operator=(CPluginLoadingException&& other) = default;
    ~CPluginLoadingException() override;
};

// Does not log: null checks sit on hot paths and are often expected.
class ORLIX_COMMON_EXPORT CNullPointerException : public std::runtime_error
{
public:
    explicit CNullPointerException(const std::string& message = std::string());
    CNullPointerException(const CNullPointerException& other) = default;
    CNullPointerException(CNullPointerException&& other) = default;
    CNullPointerException& operator=(const CNullPointerException& other) = default;
    CNullPointerException& operator=(CNullPointerException&& other) = default;
    ~CNullPointerException() override;

    // Throws CNullPointerException(message) when pointer is null.
    static void throwIfNull(const void* pointer, const std::string& message);
};

// Carries an SDK error code (see ErrorToString); getErrorCode is always the
// magnitude, whatever sign the code was given with.
class ORLIX_COMMON_EXPORT CDeviceAccessException : public std::runtime_error
{
public:
    using ErrorTextFunction = const char* (*)(int);

    // Text "Error 0x<hex> (<dec>d) - <ErrorToString(code)>".
    explicit CDeviceAccessException(int errorCode);
    // As above with the text taken from textFunction.
    CDeviceAccessException(int errorCode, ErrorTextFunction textFunction);
    CDeviceAccessException(int errorCode, const std::string& message);
    // Code 515 (unexpected exception during program execution).
    explicit CDeviceAccessException(const std::string& message);
    CDeviceAccessException(const CDeviceAccessException& other) = default;
    CDeviceAccessException(CDeviceAccessException&& other) = default;
    CDeviceAccessException& operator=(const CDeviceAccessException& other) = default;
    CDeviceAccessException& operator=(CDeviceAccessException&& other) = default;
    ~CDeviceAccessException() override;

    virtual int getErrorCode() const;

    // The text the code alone gives: "Error 0x<hex> (<dec>d) - <text>", for
    // messages that say more around it.
    static std::string buildErrorMessage(int errorCode, ErrorTextFunction textFunction);

private:
    std::int32_t m_errorCode;
};

// Failed SDO transfer. The node, index and sub-index only go into the text;
// the error code reported is always 515.
class ORLIX_COMMON_EXPORT CSdoTransferException : public CDeviceAccessException
{
public:
    CSdoTransferException(int errorCode, std::uint8_t nodeId, std::uint16_t objIndex,
                          std::uint8_t subIndex);
    CSdoTransferException(const CSdoTransferException& other) = default;
    CSdoTransferException(CSdoTransferException&& other) = default;
    CSdoTransferException& operator=(const CSdoTransferException& other) = default;
    CSdoTransferException& operator=(CSdoTransferException&& other) = default;
    ~CSdoTransferException() override;

private:
    static std::string buildErrorMessage(int errorCode, std::uint8_t nodeId,
                                         std::uint16_t objIndex, std::uint8_t subIndex);
};

// Text "<message> Value <value> - range [<minimum>...<maximum>]". Does not log.
class ORLIX_COMMON_EXPORT COutOfRangeException : public std::range_error
{
public:
    COutOfRangeException(double minimum, double value, double maximum,
                         const std::string& message);
    COutOfRangeException(const COutOfRangeException& other) = default;
    COutOfRangeException(COutOfRangeException&& other) = default;
    COutOfRangeException& operator=(const COutOfRangeException& other) = default;
    COutOfRangeException& operator=(COutOfRangeException&& other) = default;
    ~COutOfRangeException() override;

    double minimum() const { return m_minimum; }
    double value() const { return m_value; }
    double maximum() const { return m_maximum; }

protected:
    static std::string buildErrorMessage(double minimum, double value, double maximum,
                                         const std::string& message);

private:
    double m_minimum;
    double m_value;
    double m_maximum;
};

// std::bad_cast keeps its fixed text, so the message lives here.
class ORLIX_COMMON_EXPORT CBadCastException : public std::bad_cast
{
public:
    explicit CBadCastException(const std::string& message);
    CBadCastException(const CBadCastException& other) = default;
    CBadCastException& operator=(const CBadCastException& other) = default;
    ~CBadCastException() override;

    const char* what() const noexcept override;

private:
    std::string m_message;
};

} // namespace Orx
