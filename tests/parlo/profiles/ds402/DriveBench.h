// A drive profile on the CiA 402 twin (node 5), ready for the profile tests:
// the twin's TxPDO 0 carries the status word (and what the test adds), its
// RxPDO 0 the control word, the master reads that configuration when the
// node joins, and the drive's device events are recorded.
#pragma once

#include "parlo/device/RemoteDevice.h"
#include "parlo/profiles/ds402/DriveDevice.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/Ds402Network.h"
#include "tests/support/parlo/EventRecorder.h"
#include "zub/EventListener.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace ParloTest {

template <class Drive = Zub::DS402::CDriveDevice, class Twin = CDs402TestDrive>
class CDriveBench
{
public:
    static constexpr unsigned char NODE = 5;

    CDriveBench()
    {
        started = network.startTwin();
        network.addDevice();
    }

    // Maps the TxPDO and RxPDO 0 of the twin, puts the drive on the node,
    // joins it and, when asked, starts the node and waits until the image
    // holds the twin's status word.
    Drive& bringUp(std::vector<Zub::CObjDicIndex> txPdo = {{0x6041, 0}},
                   std::vector<Zub::CObjDicIndex> rxPdo = {{0x6040, 0}}, bool operational = true)
    {
        if (!txPdo.empty())
            mapResult = twin().mapTxPdo(0, txPdo);
        if (mapResult == 0 && !rxPdo.empty())
            mapResult = twin().mapRxPdo(0, rxPdo);
        Drive& drive = addDrive();
        joinResult = network.join();
        if (operational && joinResult == 0)
            operationalReached = network.startNode() && waitForImage();
        return drive;
    }

    template <class... Args>
    Drive& addDrive(Args&&... args)
    {
        m_drive = &network.template addProfile<Drive>(std::forward<Args>(args)...);
        m_drive->setEventListener(&events);
        return *m_drive;
    }

    // The status word in the master's image equals the twin's.
    bool waitForImage()
    {
        return OrxTest::waitFor([&] {
            Zub::DS402::CStatusWord seen;
            return m_drive->readStatusWord(seen, Zub::TRANSFER_MODE_PROCESS_IMAGE) == 0
                && seen.data() == twin().statusWord();
        });
    }
    // The twin in that state, and the master's image showing it.
    bool setState(CDs402TestDrive::eState state)
    {
        twin().setState(state);
        return waitForImage();
    }
    bool ready() const { return started && mapResult == 0 && joinResult == 0; }

    // The twin's journal of those indexes once it holds count accesses:
    // control words sent by PDO arrive after the call that sent them.
    std::vector<std::string> journal(const std::vector<unsigned short>& indexes, std::size_t count)
    {
        OrxTest::waitFor([&] { return twin().journal(indexes).size() >= count; });
        return twin().journal(indexes);
    }
    std::vector<std::uint16_t> controlWords(std::size_t count)
    {
        OrxTest::waitFor([&] { return twin().controlWords().size() >= count; });
        return twin().controlWords();
    }

    Twin& twin() { return network.twin(); }
    Drive& drive() { return *m_drive; }

    // Outlives the network: events come until its bus is closed.
    CEventRecorder events;
    CDs402Network<Twin> network;
    bool started = false;
    int mapResult = 0;
    int joinResult = -1;
    bool operationalReached = false;

private:
    Drive* m_drive = nullptr;
};

} // namespace ParloTest
