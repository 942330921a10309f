// The event record's type/level byte, copies and stream output, and the
// named-object base.
#include "orlix/common/Event.h"
#include "orlix/common/NamedObject.h"

#include "tests/orlix/common/TestNamedObject.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using CNamed = OrxTest::CTestNamedObject;

// Supplies the toString() text that the stream operator writes, and passes fixed values for the
// last two base arguments because these tests don't look at them.
class CTestEvent : public Orx::CEvent
{
public:
    CTestEvent() = default;
    CTestEvent(Orx::INamedObject* sender, std::uint8_t typeAndLevel, std::uint32_t data,
               std::string text)
        : Orx::CEvent(sender, typeAndLevel, data, 0xFFFFFFFFu, 7u), m_text(std::move(text))
    {
    }
    std::string toString() const override { return m_text; }

    // Exposes the byte through the public accessors only.
    unsigned byte() const { return (unsigned(getLevel()) << 4) | getType(); }

private:
    std::string m_text;
};

} // namespace

TEST(Event, TypeAndLevelFromTheByte)
{
    CNamed sender("Axis");
    const CTestEvent emergency(&sender, 0x25, 0x8130, "emcy");
    EXPECT_EQ(5, emergency.getType());
    EXPECT_EQ(2, emergency.getLevel());
    EXPECT_EQ(0x8130u, emergency.getData1());
    EXPECT_EQ(&sender, emergency.getSender());

    // An event without a sender is valid, and an upper half of zero reads as level 0.
    const CTestEvent guarding(nullptr, 0x06, 2, "");
    EXPECT_EQ(6, guarding.getType());
    EXPECT_EQ(0, guarding.getLevel());
    EXPECT_EQ(nullptr, guarding.getSender());

    const CTestEvent full(nullptr, 0xFF, 0xFFFFFFFFu, "");
    EXPECT_EQ(15, full.getType());
    EXPECT_EQ(15, full.getLevel());
    EXPECT_EQ(0xFFFFFFFFu, full.getData1());
}

TEST(Event, SetLevelKeepsTheTypeAndFourBitsOfTheLevel)
{
    struct Case { std::uint8_t byte; unsigned level; unsigned expected; };
    // The new level replaces the upper half of the byte and doesn't add to it: 0x26 with level 0
    // becomes 0x06. Only four bits of the level survive: 17 is 0x11, its low half is 1, and 0x06
    // becomes 0x16.
    const Case cases[] = {
        {0x06, 2, 0x26}, {0x26, 0, 0x06}, {0x06, 17, 0x16}, {0x0F, 15, 0xFF}, {0xF1, 0, 0x01}};
    for (const Case& c : cases)
    {
        CTestEvent event(nullptr, c.byte, 0, "");
        // The cast lets the table pass levels such as 17 that need not be named enumerators.
        event.setLevel(static_cast<Orx::CEvent::SeverityLevel>(c.level));
        EXPECT_EQ(c.expected, event.byte()) << std::hex << unsigned(c.byte) << " level " << c.level;
    }

    CTestEvent event(nullptr, 0x05, 0, "");
    event.setLevel(Orx::CEvent::SEVERITY_ERROR);
    EXPECT_EQ(2, event.getLevel());
    EXPECT_EQ(Orx::CEvent::EVENT_EMERGENCY, event.getType());
}

TEST(Event, DefaultAndCopies)
{
    const CTestEvent empty;
    EXPECT_EQ(nullptr, empty.getSender());
    EXPECT_EQ(0, empty.getType());
    EXPECT_EQ(0, empty.getLevel());
    EXPECT_EQ(0u, empty.getData1());

    CNamed sender("Bus");
    const CTestEvent original(&sender, 0x24, 812, "stack error");
    // Copies carry the sender as the same pointer, so the sender has to live as long as the events
    // that are compared with it.
    const CTestEvent copy(original);
    EXPECT_EQ(&sender, copy.getSender());
    EXPECT_EQ(0x24u, copy.byte());
    EXPECT_EQ(812u, copy.getData1());

    CTestEvent assigned;
    assigned = original;
    EXPECT_EQ(&sender, assigned.getSender());
    EXPECT_EQ(0x24u, assigned.byte());
    EXPECT_EQ(812u, assigned.getData1());
}

TEST(Event, StreamWritesExactlyTheText)
{
    std::ostringstream out;
    // The stream receives the text alone, with no type, level, data or line end added around it.
    out << "[" << CTestEvent(nullptr, 1, 5, "Node 5 operational") << "]"
        << CTestEvent(nullptr, 1, 5, "") << "|";
    EXPECT_EQ("[Node 5 operational]|", out.str());
}

TEST(NamedObject, AssignmentKeepsTheTargetsName)
{
    CNamed a("a");
    const CNamed b("b");
    // The cast selects the assignment of the base class, which leaves the name of the target as it
    // was.
    static_cast<Orx::INamedObject&>(a) = b;
    EXPECT_EQ("a", a.getName());
}
