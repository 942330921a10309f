/*
 * Checks the error bookkeeping of a slave node: a bounded list of past records and the set of
 * active errors. The error register is formed from the active errors, and a change in that set is
 * announced through errorSignal. Both tests use the handler that the slave device owns.
 */
#include "parlo/emcy/SlaveErrorHandler.h"
#include "parlo/slave/SlaveDevice.h"

#include <gtest/gtest.h>

using namespace Zub;

TEST(SlaveErrorHandlerTest, KeepsTheSixteenNewestRecords)
{
    CSlaveDevice node(3);
    CSlaveErrorHandler& handler = *node.errorHandler();
    for (std::uint16_t code = 1; code <= 17; ++code)
        handler.reportErrorOccurred(static_cast<std::uint16_t>(0x1000 + code), ERR_REG_NONE, code);
    EXPECT_EQ(handler.recordedErrorCount(), 16);
    // Record 1 is the newest, with the additional value in the upper 16 bits and the code in the
    // lower. Report 17 gives 0x0011 and 0x1011; report 1 has been pushed out, so record 16 is from
    // report 2.
    EXPECT_EQ(handler.recordedError(1), 0x00111011u);
    EXPECT_EQ(handler.recordedError(16), 0x00021002u);
}

TEST(SlaveErrorHandlerTest, RegisterIsTheOrOfTheActiveErrors)
{
    CSlaveDevice node(3);
    CSlaveErrorHandler& handler = *node.errorHandler();
    std::vector<std::pair<std::uint16_t, bool>> signals;
    struct Receiver : sigslot::has_slots<>
    {
        std::vector<std::pair<std::uint16_t, bool>>* out;
        void on(std::uint16_t code, bool occurred) { out->emplace_back(code, occurred); }
    } receiver;
    receiver.out = &signals;
    handler.errorSignal.connect(&receiver, &Receiver::on);

    handler.reportErrorOccurred(0, ERR_REG_GENERIC, 0);
    handler.reportErrorOccurred(0x8110, ERR_REG_COMMUNICATION, 0);
    handler.reportErrorOccurred(0x4200, ERR_REG_TEMPERATURE, 0);
    // Already active, so no second signal follows. Likewise code 0 above adds nothing to the
    // register, and clearing 0x9999 below signals nothing. The register is 0x10 | 0x08 = 0x18.
    handler.reportErrorOccurred(0x8110, ERR_REG_COMMUNICATION, 0);
    EXPECT_EQ(handler.errorRegister(), 0x18);
    EXPECT_TRUE(handler.hasCommError());
    handler.reportErrorGone(0x8110);
    handler.reportErrorGone(0x9999);
    EXPECT_EQ(handler.errorRegister(), 0x08);
    EXPECT_FALSE(handler.isErrorActive(0x8110));
    EXPECT_EQ(signals, (std::vector<std::pair<std::uint16_t, bool>>{{0x8110, true}, {0x4200, true}, {0x8110, false}}));
    handler.reportAllErrorsGone();
    EXPECT_EQ(handler.errorRegister(), 0);
    EXPECT_FALSE(handler.hasErrors());
}
