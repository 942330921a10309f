// The master's copy of every object of one remote node that is mapped into a
// PDO: input entries take what the node's TxPDOs bring, output entries hold
// what the master's RxPDOs will carry. Entries are filed while the PDOs are
// set up and live as long as the image; the image lock guards the copies of
// their values only.
#pragma once

#include "parlo/common/CANopenData.h"
#include "parlo/device/ProcessDataEntry.h"
#include "parlo/parlo_export.h"

#include <map>
#include <memory>

namespace Zub {

class CMutex;
class CRemoteDevice;
class CRemoteObjDicEntry;

class PARLO_EXPORT CProcessDataImage
{
public:
    enum eProcessDataDirection { PROCDATA_INPUT = 0, PROCDATA_OUTPUT = 1 };

    explicit CProcessDataImage(CRemoteDevice* device);
    virtual ~CProcessDataImage();
    CProcessDataImage(const CProcessDataImage&) = delete;
    CProcessDataImage& operator=(const CProcessDataImage&) = delete;

    // -2 when the object is not in the image in that direction.
    virtual int readProcData(CRemoteObjDicEntry& entry, eEndianHandling endian, eProcessDataDirection direction);
    // Output entries only; -2 otherwise.
    virtual int writeProcData(CRemoteObjDicEntry& entry, eEndianHandling endian);
    // The node's current values by SDO, in key order; stops at the first error.
    virtual int initOutputDataFromDev();
    virtual int initInputDataFromDev();

    // The entry filed under that key already (whatever its size), or a new one.
    CProcessDataEntry* addInputProcessData(unsigned char size, unsigned short index, unsigned char subIndex);
    CProcessDataEntry* addOutputProcessData(unsigned char size, unsigned short index, unsigned char subIndex);
    bool containsProcDataEntry(unsigned short index, unsigned char subIndex,
                               eProcessDataDirection direction) const;

    // Held by the PDOs while they copy a whole frame into or out of the image.
    void beginProcessDataAccess() const;
    void endProcessDataAccess() const;

private:
    CProcessDataEntry* getProcDataEntry(unsigned short index, unsigned char subIndex,
                                        eProcessDataDirection direction) const;
    CProcessDataEntry* addEntry(CProcessDataEntry* created);
    int initDataFromDev(bool output);

    CRemoteDevice* m_device;
    std::unique_ptr<CMutex> m_lock;
    // Keys order inputs before outputs, each by index and sub-index.
    std::map<unsigned int, std::unique_ptr<CProcessDataEntry>> m_entries;
};

} // namespace Zub
