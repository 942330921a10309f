// CiA 434 slaves for the tests: private parts that record the FSA
// notifications and the executed direct commands (read under the dictionary
// lock, as the callbacks write them there), and slaves that open the
// protected operations to the tests.
#pragma once

#include "parlo/profiles/ds434/LabAutomationSlave.h"
#include "parlo/profiles/ds434/LabAutomationSlave_p.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ParloTest {

using Transition = std::pair<int, int>;

template <class Base>
class CRecordingPrivate : public Base
{
public:
    void onFSAStateChanged(std::uint8_t oldState, std::uint8_t newState) override
    {
        Base::onFSAStateChanged(oldState, newState);
        transitions.emplace_back(oldState, newState);
    }
    void executeDirectCommand(const Zub::DS434::COperationCommand& command) override
    {
        executed.push_back(static_cast<unsigned short>(command));
    }

    std::vector<Transition> transitions;
    std::vector<unsigned short> executed;
};

// What a test reads of a slave, under the dictionary lock.
template <class Slave, class Private>
class CRecordingSlave : public Slave
{
public:
    template <class... Args>
    explicit CRecordingSlave(Args&&... args) : Slave(std::forward<Args>(args)...)
    {
    }

    using Slave::clearErrorResetRequest;
    using Slave::FSAVersion;
    using Slave::isErrorResetRequested;
    using Slave::raiseFSAError;
    using Slave::resetApplication;
    using Slave::selectFSAVersion;

    Private& recording() { return static_cast<Private&>(*Slave::d_func()); }
    std::vector<Transition> transitions()
    {
        Zub::CObjDicAccessGuard guard(this->objectDictionary());
        return recording().transitions;
    }
    std::vector<unsigned short> executed()
    {
        Zub::CObjDicAccessGuard guard(this->objectDictionary());
        return recording().executed;
    }
    void clearRecords()
    {
        Zub::CObjDicAccessGuard guard(this->objectDictionary());
        recording().transitions.clear();
        recording().executed.clear();
    }
    std::string stateName()
    {
        Zub::CObjDicAccessGuard guard(this->objectDictionary());
        return recording().fsa->currentStateName();
    }

    // A local write as a received SDO download: its abort code.
    std::uint32_t write(unsigned short index, unsigned char sub, std::uint32_t value, std::uint32_t size)
    {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        return this->writeWholeValue(Zub::CObjDicIndex(index, sub), bytes, size);
    }
    std::uint32_t read(unsigned short index, unsigned char sub)
    {
        std::vector<std::uint8_t> bytes;
        if (this->readWholeValue(Zub::CObjDicIndex(index, sub), bytes) != 0)
            return 0xFFFFFFFFu;
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data(), bytes.size() < 4 ? bytes.size() : 4);
        return value;
    }
};

} // namespace ParloTest
