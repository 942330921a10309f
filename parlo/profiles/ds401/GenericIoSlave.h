// A local CiA 401 generic I/O node: digital and analog inputs and outputs of
// 8, 16, 32 bits or float, up to 254 channels per object, with the device
// type (1000h) kept in line with the groups it has.
//
// A device application derives from it, creates the groups it needs in its
// constructor, overrides the output write handlers and keeps the input values
// current (in the value arrays of its private part, under the dictionary's
// data mutex).
#pragma once

#include "parlo/objdic/LocalObjDicEntry.h"
#include "parlo/parlo_export.h"
#include "parlo/profiles/ds401/DS401FunctionalityId.h"
#include "parlo/slave/SlaveDevice.h"

#include <memory>

namespace Zub {
namespace DS401 {

class CGenericIoSlavePrivate;
struct CIoObject;

class PARLO_EXPORT CGenericIoSlave : public CSlaveDevice
{
public:
    static constexpr int MAX_CHANNEL_SUB_INDEX = 254;

    explicit CGenericIoSlave(unsigned char nodeId);
    ~CGenericIoSlave() override;

    CGenericIoSlavePrivate* d_func();
    const CGenericIoSlavePrivate* d_func() const;

protected:
    CGenericIoSlave(std::unique_ptr<CGenericIoSlavePrivate> d, unsigned char nodeId);

    // Each creates one object group once, before processing starts: 0,
    // -513 for more than 254 channels, -22 for a type the group lacks or an
    // object that already exists. Output groups take a write hook that
    // replaces the default handler (an empty one keeps it).
    int createDigitalInputs(unsigned char count, eStdDataType type);
    int createDigitalOutputs(unsigned char count, eStdDataType type,
                             const ObjDicEntryWriteCallback& writeHook = ObjDicEntryWriteCallback());
    int createAnalogInputs(unsigned char count, eStdDataType type);
    int createAnalogOutputs(unsigned char count, eStdDataType type,
                            const ObjDicEntryWriteCallback& writeHook = ObjDicEntryWriteCallback());
    void setIoFunctionalityFlag(eDS401FunctionalityId id);

    // Default handlers of 6411h and 6200h: store, accept and say on standard
    // error that the application does not act on the output.
    virtual bool on_H6411_AnalogOut16Write(CLocalObjDicEntry* entry, CObjDicWriteParam& param);
    virtual bool on_H6200_DigOut8Write(CLocalObjDicEntry* entry, CObjDicWriteParam& param);

private:
    int createGroup(const CIoObject& object, unsigned char count, eStdDataType type, eDS401FunctionalityId id,
                    const ObjDicEntryWriteCallback& hook);
};

} // namespace DS401
} // namespace Zub
