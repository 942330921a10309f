// A CiA 402 drive for tests, run as a local node on the simulated CAN bus:
// the device state machine behind the control word (6040h/6041h), operation
// modes that the display (6061h) follows, the profile position set-point
// handshake, homing on the current position, and plain entries for the
// values drives read and write. Every write into its entries (by SDO or
// PDO) and every SDO read is journalled in order, and hooks force faults
// and status bits.
//
// A quick stop follows the option code in 605Ah: 1 to 4 (2, the default)
// ramp down in quick stop active and go on to switch on disabled by
// themselves, 5 to 8 stay in quick stop active until enable operation, 0
// goes to switch on disabled at once. The axis itself stops at once: a
// pending set-point is dropped and shows as reached. What is timed (the
// ramp, a fault reaction, a delayed mode display) happens in the node's
// cycle, and before every SDO read is answered.
//
// In profile velocity (60FFh to 606Ch) and velocity mode (6042h to 6044h)
// the actual velocity is the target velocity while operation is enabled
// without the halt bit (8), and 0 otherwise. In profile velocity mode bit
// 12 shows speed zero whenever the velocity changes, until another mode is
// displayed.
//
// Derived twins add vendor objects with addPlainEntry and react to their
// writes in entryWritten; they keep the journal and the state machine.
// All state lives under the dictionary's data mutex, which the node's SDO
// server and receive PDOs hold while they write.
#pragma once

#include "parlo/common/ObjDicIndex.h"
#include "parlo/objdic/LocalObjDicEntry.h"
#include "parlo/slave/SlaveDevice.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ParloTest {

class CDs402TestDrive : public Zub::CSlaveDevice
{
public:
    // CiA 402, servo drive.
    static constexpr std::uint32_t DEVICE_TYPE = 0x00020192u;
    // Profile position, profile velocity, homing (and velocity) in 6502h.
    static constexpr std::uint32_t MODES_PP = 0x01;
    static constexpr std::uint32_t MODES_VL = 0x02;
    static constexpr std::uint32_t MODES_PV = 0x04;
    static constexpr std::uint32_t MODES_HM = 0x20;

    // Drive states as the low byte of the status word shows them.
    enum eState : std::uint16_t {
        SWITCH_ON_DISABLED = 0x40,
        READY_TO_SWITCH_ON = 0x21,
        SWITCHED_ON = 0x23,
        OPERATION_ENABLED = 0x27,
        QUICK_STOP_ACTIVE = 0x07,
        FAULT_REACTION_ACTIVE = 0x0F,
        FAULT = 0x08,
    };

    // One access in the journal: 'W' writes (SDO or PDO), 'R' SDO reads.
    struct CAccess
    {
        char kind;
        unsigned short index;
        unsigned char subIndex;
        std::uint32_t value;
        unsigned char size;
        bool byPdo;
        std::chrono::steady_clock::time_point at;
        // "W6040/00=001F", "R6041/00".
        std::string text() const;
    };

    explicit CDs402TestDrive(unsigned char nodeId);
    ~CDs402TestDrive() override;

    // Configuration.
    void setDeviceType(std::uint32_t deviceType);
    void setSupportedModes(std::uint32_t modes);
    // 6061h takes 6060h's value after this long (0: at once).
    void setModeDisplayDelay(std::chrono::milliseconds delay);
    // False: 6061h never follows 6060h.
    void setModeDisplayFollows(bool follows);
    // False: set-points stay unacknowledged until acknowledgeSetPoint().
    void setAcknowledgeSetPoints(bool acknowledge);
    // False: a set-point is reached only by reachTarget().
    void setTargetReachedAtOnce(bool atOnce);
    // False: fault resets leave the drive in fault.
    void setFaultResettable(bool resettable);
    // How long the ramp of a quick stop with option code 1 to 4 takes before
    // the drive goes on to switch on disabled by itself.
    void setQuickStopRamp(std::chrono::milliseconds ramp);
    // Called on the dispatch thread before an SDO read is served; false
    // refuses the read (abort 08000000h).
    using ReadHook = std::function<bool(unsigned short index, unsigned char subIndex)>;
    void setReadHook(ReadHook hook);

    // Hooks on the state and status bits.
    void setState(eState state);
    void forceFault();
    // Fault reaction active for that long, then fault.
    void forceFaultReaction(std::chrono::milliseconds duration);
    void setStatusBits(std::uint16_t mask, bool on);
    void setRawStatusWord(std::uint16_t statusWord);
    void acknowledgeSetPoint();
    // The pending target becomes the actual position, with target reached.
    void reachTarget();

    // Values of the twin's entries, under the dictionary's lock.
    template <class T>
    T value(unsigned short index, unsigned char subIndex) const
    {
        T out{};
        const std::uint32_t bits = rawValue(index, subIndex);
        std::memcpy(&out, &bits, sizeof out < 4 ? sizeof out : 4);
        return out;
    }
    template <class T>
    void setValue(unsigned short index, unsigned char subIndex, T value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof value < 4 ? sizeof value : 4);
        setRawValue(index, subIndex, bits);
    }
    std::uint16_t statusWord() const;

    // The journal, whole or for some indexes only, as texts.
    std::vector<CAccess> accesses() const;
    std::vector<std::string> journal() const;
    std::vector<std::string> journal(const std::vector<unsigned short>& indexes) const;
    // The journal without the reads of 6061h: the master's drive profile
    // reads it whenever the status word changed, on its own thread, also
    // after a test cleared the journal.
    std::vector<std::string> journalWithoutModeReads() const;
    std::vector<std::uint16_t> controlWords() const;
    void clearJournal();

    // Maps entries into local PDO n (0 to 3), in order, and applies it; for
    // the master to find when it reads the PDOs from the node.
    int mapTxPdo(unsigned int number, const std::vector<Zub::CObjDicIndex>& entries);
    int mapRxPdo(unsigned int number, const std::vector<Zub::CObjDicIndex>& entries);

    // Plain entries of logical device d of a module (its profile objects
    // moved by 800h x d) and the communication and mapping objects of its
    // PDOs 0 to 3 (1400h/1600h/1800h/1A00h + 40h x d), where the local node
    // has none. No state machine runs on them.
    void addLogicalDeviceObjects(unsigned char logicalDevice);

protected:
    // A recorded entry of 1, 2 or 4 bytes, mappable into PDOs.
    Zub::CLocalObjDicEntry* addPlainEntry(unsigned short index, unsigned char subIndex, Zub::eStdDataType type,
                                          std::uint32_t initial = 0);
    // After a write to an entry of the twin, under the dictionary's lock.
    virtual void entryWritten(unsigned short index, unsigned char subIndex, std::uint32_t value);
    // After the state machine took a control word, under the lock.
    virtual void controlWordWritten(std::uint16_t previous, std::uint16_t current);

    std::uint32_t rawValue(unsigned short index, unsigned char subIndex) const;
    void setRawValue(unsigned short index, unsigned char subIndex, std::uint32_t value);
    // The same, for callers that hold the dictionary's lock.
    std::uint32_t& slot(unsigned short index, unsigned char subIndex) const;

    int processApplication() override;
    bool notifyObjDicRead(unsigned short index, unsigned char subIndex, std::uint32_t& abortCode) override;

private:
    bool onEntryWrite(Zub::CLocalObjDicEntry* entry, Zub::CObjDicWriteParam& param);
    void runStateMachine(std::uint16_t previous, std::uint16_t current);
    void runModeBehaviour(std::uint16_t previous, std::uint16_t current);
    void enterState(std::uint16_t state);
    void startQuickStop();
    void followTargetVelocity();
    void displayRequestedMode();
    // The mode display, fault reaction and quick stop ramp whose time has
    // come, after the status PDO of the state before them; true when one
    // changed the drive. Takes the lock.
    bool applyDueChanges();
    bool isDue(std::chrono::steady_clock::time_point now) const;
    std::uint16_t& statusWordSlot() const;
    void addDriveObjects();

    struct CSettings
    {
        std::chrono::milliseconds modeDisplayDelay{0};
        bool modeDisplayFollows = true;
        bool acknowledgeSetPoints = true;
        bool targetReachedAtOnce = true;
        bool faultResettable = true;
        // Long enough for the status PDO to show quick stop active.
        std::chrono::milliseconds quickStopRamp{50};
    };
    using Clock = std::chrono::steady_clock;

    CSettings m_settings;
    ReadHook m_readHook;
    std::map<unsigned int, std::unique_ptr<std::uint32_t>> m_values;
    std::map<unsigned int, unsigned char> m_sizes;
    std::vector<CAccess> m_journal;
    std::uint16_t m_controlWord = 0;
    std::int32_t m_pendingTarget = 0;
    bool m_modeDisplayPending = false;
    Clock::time_point m_modeDisplayDue;
    bool m_faultReactionPending = false;
    Clock::time_point m_faultReactionEnd;
    bool m_quickStopRampPending = false;
    Clock::time_point m_quickStopRampEnd;
    // Bit 12 shows profile velocity's speed zero.
    bool m_speedZero = false;
};

} // namespace ParloTest
