// The messages the 2D physics units send: contacts reach scripts and make script classes record
// whether they implement them, triggers and joint breaks only reach scripts, and the composite
// notices stay inside the engine.
#include <gtest/gtest.h>
#include "Runtime/Objects/EngineMessages.h"

TEST(Physics2DStartState, ContactTriggerJointAndCompositeMessages)
{
    const RTTI* const kCollisionRecord = GetCollision2DMessageParameterType();
    const struct
    {
        const MessageIdentifier& message;
        const char* name;
        int32_t options;
        const RTTI* parameterType;      // a record of the engine's own, or null
        const char* parameterClassName; // a class of the 2D module, looked up by name
    } rows[] = {
        {kOnCollisionEnter2D, "OnCollisionEnter2D", 9, kCollisionRecord, nullptr},
        {kOnCollisionExit2D, "OnCollisionExit2D", 9, kCollisionRecord, nullptr},
        {kOnCollisionStay2D, "OnCollisionStay2D", 9, kCollisionRecord, nullptr},
        {kOnTriggerEnter2D, "OnTriggerEnter2D", 1, nullptr, "Collider2D"},
        {kOnTriggerExit2D, "OnTriggerExit2D", 1, nullptr, "Collider2D"},
        {kOnTriggerStay2D, "OnTriggerStay2D", 1, nullptr, "Collider2D"},
        {kOnJointBreak2D, "OnJointBreak2D", 1, nullptr, "Joint2D"},
        {kOnCompositeColliderAdded, "OnCompositeColliderAdded", 0, nullptr, "CompositeCollider2D"},
        {kOnCompositeColliderRemoved, "OnCompositeColliderRemoved", 0, nullptr, "CompositeCollider2D"},
    };
    ASSERT_NE(kCollisionRecord, nullptr);
    for (const auto& row : rows)
    {
        EXPECT_STREQ(row.message.messageName, row.name);
        EXPECT_EQ(row.message.options, row.options) << row.name;
        EXPECT_EQ(row.message.scriptParameterTypeName, nullptr) << row.name;
        if (row.parameterClassName != nullptr)
            EXPECT_STREQ(row.message.parameterClassName, row.parameterClassName) << row.name;
        else
        {
            EXPECT_EQ(row.message.parameterType, row.parameterType) << row.name;
            EXPECT_EQ(row.message.parameterClassName, nullptr) << row.name;
        }
    }
    // Enter differs from the trigger's only in the recording bit; both reach scripts.
    EXPECT_EQ(kOnCollisionEnter2D.options ^ kOnTriggerEnter2D.options, MessageOptionInSupportedMask);
    EXPECT_TRUE(kOnCollisionEnter2D.HasOption(MessageOptionSendToScripts));
    EXPECT_TRUE(kOnTriggerEnter2D.HasOption(MessageOptionSendToScripts));
}
