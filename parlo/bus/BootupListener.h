// Takes over the boot-up identifiers 701h to 77Eh while boot-up detection
// runs, records the node ids it hears and passes each frame on to the
// listener it displaced, so supervision goes on meanwhile.
#pragma once

#include "parlo/bus/CANListener.h"

namespace Zub {

class CListenerArchive;
class INodeIdList;

class PARLO_EXPORT CBootupListener : public CCANListener
{
public:
    static constexpr unsigned int COBID_BOOTUP = 0x700;

    CBootupListener(CListenerArchive* archive, INodeIdList* detected);
    ~CBootupListener() override;

    void processRxMsg(const CCANMsg& msg) override;

    // The caller holds the bus mutex.
    void registerListeners();
    void removeListeners();
    bool isListening() const { return m_listening; }

private:
    static constexpr unsigned int kNodeSlots = 127;

    CCANListener* m_displaced[kNodeSlots];
    INodeIdList* m_detected;
    bool m_listening = false;
    CListenerArchive* m_archive;
};

} // namespace Zub
