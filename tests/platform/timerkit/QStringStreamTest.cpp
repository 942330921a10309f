/*
 * Checks that a QString goes into a standard stream as UTF-8, an empty one as nothing, and that
 * output can be chained on.
 */
#include "platform/timerkit/QStringStream.h"

#include <gtest/gtest.h>

#include <QString>

#include <sstream>

TEST(QStringStreamTest, WritesUtf8AndChains)
{
    std::ostringstream out;
    out << "Enter: " << QString::fromUtf8("Pumpe->Zuf\xC3\xBChren") << '|' << QString() << 42;
    EXPECT_EQ(out.str(), "Enter: Pumpe->Zuf\xC3\xBChren|42");
}
