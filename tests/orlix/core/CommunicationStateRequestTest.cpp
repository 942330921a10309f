/*
 * Checks the communication state request, a small value that holds an id and turns it into text
 * through toString and the stream operator. Known ids print their name, other ids are kept as
 * given and print nothing. Copying and assigning carry the id over.
 */
#include "orlix/core/CommunicationStateRequest.h"

#include <gtest/gtest.h>

#include <sstream>

using Orx::CCommunicationStateRequest;

TEST(CommunicationStateRequestTest, IdsAndTexts)
{
    const struct
    {
        // Written as plain numbers, so that renumbering the enumerators fails here even if their
        // names stay the same.
        int id;
        CCommunicationStateRequest::Id enumerator;
        const char* text;
    } cases[] = {
        {1, CCommunicationStateRequest::START, "START"},
        {2, CCommunicationStateRequest::STOP, "STOP"},
        {128, CCommunicationStateRequest::SET_PREOPERATIONAL, "SET_PREOPERATIONAL"},
        {129, CCommunicationStateRequest::RESET_DEVICE, "RESET_DEVICE"},
        {130, CCommunicationStateRequest::RESET_COMMUNICATION, "RESET_COMMUNICATION"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.id, static_cast<int>(c.enumerator));
        const CCommunicationStateRequest request(static_cast<CCommunicationStateRequest::Id>(c.id));
        EXPECT_EQ(c.enumerator, request.getId());
        EXPECT_EQ(c.text, request.toString());
        std::ostringstream os;
        os << "Communication state request: " << request;
        EXPECT_EQ(std::string("Communication state request: ") + c.text, os.str());
    }
}

TEST(CommunicationStateRequestTest, UnknownIdIsKeptAndPrintsNothing)
{
    // These ids lie right beside the known ones: 0 and 3 around 1 and 2, 127 and 131 around 128 to
    // 130.
    for (int id : {0, 3, 5, 127, 131, -1}) {
        const CCommunicationStateRequest request(static_cast<CCommunicationStateRequest::Id>(id));
        EXPECT_EQ(id, static_cast<int>(request.getId()));
        EXPECT_EQ("", request.toString());
        std::ostringstream os;
        os << "[" << request << "]";
        EXPECT_EQ("[]", os.str());
    }
}

TEST(CommunicationStateRequestTest, CopiesCarryTheId)
{
    CCommunicationStateRequest original(CCommunicationStateRequest::RESET_DEVICE);
    CCommunicationStateRequest copy(original);
    // Starts with another id, so that the assignment has something to change.
    CCommunicationStateRequest assigned(CCommunicationStateRequest::START);
    assigned = original;
    EXPECT_EQ(CCommunicationStateRequest::RESET_DEVICE, copy.getId());
    EXPECT_EQ(original.toString(), assigned.toString());
}
