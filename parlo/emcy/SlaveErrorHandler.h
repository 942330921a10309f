// Errors of a local node: the set of active errors, the error register
// (1001h), the pre-defined error field (1003h) and the emergency messages
// (COB-ID in 1014h), sent while the node is operational.
#pragma once

#include "parlo/objdic/RemotelyAccessible.h"
#include "parlo/parlo_export.h"
#include "zub/Sigslot.h"

#include <cstdint>
#include <memory>
#include <set>

namespace Zub {

class CSlaveDevice;
class CSlaveErrorHandlerPrivate;

// A CiA 301 error-register bit as its mask.
enum eErrRegBit {
    ERR_REG_NONE = 0,
    ERR_REG_GENERIC = 1,
    ERR_REG_CURRENT = 2,
    ERR_REG_VOLTAGE = 4,
    ERR_REG_TEMPERATURE = 8,
    ERR_REG_COMMUNICATION = 16,
    ERR_REG_DEVICE_PROFILE = 32,
    ERR_REG_MANUFACTURER = 128,
};

struct stActiveError
{
    std::uint16_t errorCode;
    std::uint8_t errorRegisterBits;
    bool operator<(const stActiveError& other) const { return errorCode < other.errorCode; }
};

class PARLO_EXPORT CSlaveErrorHandler : public IRemotelyAccessible
{
public:
    static constexpr unsigned int MAX_RECORDED_ERRORS = 16;

    explicit CSlaveErrorHandler(CSlaveDevice* node);
    ~CSlaveErrorHandler() override;

    void registerObjDicEntries(CLocalObjDictionary& dictionary) override;
    void sdoReadData(CSdoTransferData& transfer) override;
    void sdoWriteData(CSdoTransferData& transfer) override;
    // Nothing of the handler comes back from stored parameters.
    void restoreData(CLocalObjDicEntry* entry, const void* source) override;

    // Code 0 and codes already active are ignored. An error with no
    // register bit is sent and recorded but not kept active.
    void reportErrorOccurred(std::uint16_t errorCode, eErrRegBit bit, std::uint64_t manufacturerField);
    void reportErrorGone(std::uint16_t errorCode);
    void reportError(std::uint16_t errorCode, eErrRegBit bit, std::uint64_t manufacturerField, bool occurred);
    void reportAllErrorsGone();
    // Stays for the life of the node.
    void reportFatalError();

    std::uint8_t errorRegister() const;
    bool hasCommError() const;
    bool hasErrors() const;
    bool isErrorActive(std::uint16_t errorCode) const;
    std::set<stActiveError> activeErrors() const;
    bool hasFatalError() const;
    // The recorded errors, newest first.
    std::uint8_t recordedErrorCount() const;
    std::uint32_t recordedError(unsigned int position) const;
    std::uint32_t emcyCobId() const;

    // Follows the CAN controller's state bits; called in the node's cycle.
    int process();

    // (error code, true when it occurred / false when it is gone).
    sigslot::signal2<std::uint16_t, bool> errorSignal;

private:
    void sendEmcy(std::uint16_t errorCode, std::uint64_t manufacturerField);

    std::unique_ptr<CSlaveErrorHandlerPrivate> d;
};

} // namespace Zub
