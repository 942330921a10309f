// Shared set-up of the CAN driver tests over the virtual CAN network.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/controller/CANController.h"
#include "parlo/controller/ProgressMsgListener.h"
#include "platform/can/net/VirtualCanNet.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ParloTest {

// Reads until a frame or an error other than "nothing yet" comes.
inline int readOne(Zub::ICANController& c, Zub::CCANMsg& msg)
{
    int result = -790;
    OrxTest::waitFor([&] {
        result = c.readEvent(msg, nullptr);
        return result != -790;
    });
    return result;
}

// Registers an interface of the given kind on the virtual network.
inline int64_t addVirtualInterface(int kind, const char* hwid, uint32_t number, uint32_t type,
                                   const char* description = "", uint32_t serial = 0)
{
    vcan_identity identity = {};
    identity.kind = kind;
    std::strncpy(identity.hwid, hwid, sizeof identity.hwid - 1);
    std::strncpy(identity.description, description, sizeof identity.description - 1);
    identity.number = number;
    identity.type = type;
    identity.serial = serial;
    return vcanAddInterface(&identity);
}

// Keeps the texts a driver reports while it starts; errors are marked.
class CProgressTexts : public Zub::IProgressMsgListener
{
public:
    void progressMsg(const char* text) override { texts.push_back(text); }
    void errorMsg(const char* text) override { texts.push_back(std::string("error: ") + text); }
    std::vector<std::string> texts;
};

// Every test starts and ends with an empty virtual network.
class CVirtualCanTest : public ::testing::Test
{
protected:
    void SetUp() override { vcanReset(); }
    void TearDown() override { vcanReset(); }
};

} // namespace ParloTest
