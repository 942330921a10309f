/*
 * Files entries in a map under their key and serialises the copying of their values with one lock.
 * Entries are added first, can then be filled from the node by SDO, and are afterwards read and
 * written by index and sub-index. Look-ups and insertions in the map run without the lock, so no
 * entry may be added while another thread uses the image.
 */
#include "parlo/device/ProcessDataImage.h"

#include "parlo/common/StackDiag.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "zub/ErrorCodes.h"
#include "zub/Guard.h"

namespace Zub {

CProcessDataImage::CProcessDataImage(CRemoteDevice* device)
    : m_device(device)
    , m_lock(new CMutex)
{
}

CProcessDataImage::~CProcessDataImage() = default;

CProcessDataEntry* CProcessDataImage::getProcDataEntry(unsigned short index, unsigned char subIndex,
                                                       eProcessDataDirection direction) const
{
    const auto it = m_entries.find(CProcessDataEntry::buildKey(index, subIndex, direction == PROCDATA_OUTPUT));
    return it == m_entries.end() ? nullptr : it->second.get();
}

bool CProcessDataImage::containsProcDataEntry(unsigned short index, unsigned char subIndex,
                                              eProcessDataDirection direction) const
{
    return getProcDataEntry(index, subIndex, direction) != nullptr;
}

CProcessDataEntry* CProcessDataImage::addEntry(CProcessDataEntry* created)
{
    // Owns the new entry from here on, so it is freed if the insertion throws or the key is taken
    // already.
    std::unique_ptr<CProcessDataEntry> entry(created);
    auto inserted = m_entries.emplace(entry->getObjDicKey(), nullptr);
    if (inserted.second)
        inserted.first->second = std::move(entry);
    // The map owns the entry on the heap, so the returned pointer stays valid when more entries
    // are added.
    return inserted.first->second.get();
}

CProcessDataEntry* CProcessDataImage::addInputProcessData(unsigned char size, unsigned short index,
                                                          unsigned char subIndex)
{
    // An entry found here keeps its own size, which may differ from the one asked for.
    if (CProcessDataEntry* entry = getProcDataEntry(index, subIndex, PROCDATA_INPUT))
        return entry;
    return addEntry(CProcessDataEntry::createInputProcessData(size, index, subIndex));
}

CProcessDataEntry* CProcessDataImage::addOutputProcessData(unsigned char size, unsigned short index,
                                                           unsigned char subIndex)
{
    if (CProcessDataEntry* entry = getProcDataEntry(index, subIndex, PROCDATA_OUTPUT))
        return entry;
    return addEntry(CProcessDataEntry::createOutputProcessData(size, index, subIndex));
}

int CProcessDataImage::readProcData(CRemoteObjDicEntry& entry, eEndianHandling endian,
                                    eProcessDataDirection direction)
{
    // Any direction other than PROCDATA_OUTPUT is looked up as input.
    CProcessDataEntry* data = getProcDataEntry(entry.index(), entry.subIndex(),
                                               direction == PROCDATA_OUTPUT ? PROCDATA_OUTPUT : PROCDATA_INPUT);
    if (data == nullptr)
        return -ZUB_ERR_ENOENT;
    CGuard guard(*m_lock);
    data->readProcData(entry, endian);
    return 0;
}

int CProcessDataImage::writeProcData(CRemoteObjDicEntry& entry, eEndianHandling endian)
{
    // An object filed only as input is not found here, so the master cannot overwrite what the
    // node sends.
    CProcessDataEntry* data = getProcDataEntry(entry.index(), entry.subIndex(), PROCDATA_OUTPUT);
    if (data == nullptr)
        return -ZUB_ERR_ENOENT;
    CGuard guard(*m_lock);
    data->writeProcData(entry, endian);
    return 0;
}

int CProcessDataImage::initDataFromDev(bool output)
{
    // Uploads run without the image lock: they wait for the bus.
    for (const auto& item : m_entries) {
        // Both directions share the map: with output true, key 0x00604100 is skipped and
        // 0x80604000 is uploaded.
        if (item.second->isOutputData() != output)
            continue;
        const int result = item.second->initFromDev(m_device);
        // Entries uploaded before the failure keep their new values; the later ones are not asked
        // for.
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

int CProcessDataImage::initOutputDataFromDev()
{
    return initDataFromDev(true);
}

int CProcessDataImage::initInputDataFromDev()
{
    return initDataFromDev(false);
}

void CProcessDataImage::beginProcessDataAccess() const
{
    // Takes the same mutex as readProcData and writeProcData, and needs a matching
    // endProcessDataAccess on every path, or those calls block in other threads.
    m_lock->lock();
}

void CProcessDataImage::endProcessDataAccess() const
{
    m_lock->unlock();
}

} // namespace Zub
