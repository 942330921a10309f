// Sets up a program in which the PC is a CANopen slave: given the program's
// local node, it reads the program's configuration ("device_properties.xml"),
// starts the device model's environment from its "Orlix" element, keeps the
// node's parameters in files of the data path, sets up the node's CAN
// controller, serves the dictionary on up to two serial lines, receives a
// firmware archive through 2FFFh into "fwupdate.tar.gz" of the data path,
// and turns exceptions the program catches into error reports of the node.
//
// The entries it adds (2FFFh, 2002h serial baud rate, 2003h frame time-out)
// refer to the helper: it must outlive every access to them.
#pragma once

#include "orlix/driver/canopen/Slave/ObjectDictionaryFileSink.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "parlo/emcy/SlaveErrorHandler.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Zub {
class CCANopenSlaveRixAccessor;
class CLocalObjDictionary;
class CSlaveDevice;
} // namespace Zub

namespace Orx {

class COrlixCANopenSlaveHelperPrivate;

class ORLIX_CANOPEN_EXPORT COrlixCANopenSlaveHelper
{
public:
    // The configuration in "data/win" below the program's folder.
    explicit COrlixCANopenSlaveHelper(Zub::CSlaveDevice* node);
    // The configuration in the given folder.
    COrlixCANopenSlaveHelper(Zub::CSlaveDevice* node, const std::string& configurationFolder);
    // Stops the serial servers.
    virtual ~COrlixCANopenSlaveHelper();
    COrlixCANopenSlaveHelper(const COrlixCANopenSlaveHelper&) = delete;
    COrlixCANopenSlaveHelper& operator=(const COrlixCANopenSlaveHelper&) = delete;

    // Configures the environment, the parameter files, the CAN controller and
    // the serial servers; the result of initRIXServer. Configuration errors
    // leave as exceptions.
    int initOrlixEnvironment();
    // The node's own bus on the "CANController" device; 0 without one.
    int initCANController();
    int initRIXServer();
    // Starts the configured servers; a failure is also reported to the node
    // as error 61FCh.
    int startRixServer();
    // Call from a catch block: reports the exception being handled to the
    // node as the given error. Outside a handler it only logs.
    void handleException(std::uint16_t errorCode, Zub::eErrRegBit bit);

    Zub::CLocalObjDictionary* objectDictionary() const;
    const std::string& dataPath() const;
    const std::string& configurationFolder() const;
    CObjectDictionaryFileSink& fileSink();
    // The serial server 1 or 2 (any other number: 2).
    Zub::CCANopenSlaveRixAccessor& rixAccessor(int number);

private:
    std::unique_ptr<COrlixCANopenSlaveHelperPrivate> d;
};

} // namespace Orx
