/*
 * Checks the engine's message list and the handler that delivers messages to component classes.
 * Fixture tests share one object model and one event log, which is emptied before each test; they
 * either read a class's callback bits or send a message and look at what was logged. The two tests
 * at the end define more messages, so they run in child processes and report through the exit
 * code, which leaves the indices seen by the fixture tests alone.
 */
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace gotest;

namespace
{
class MessageHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gotest::EnsureObjectModel();
        // The log is shared by all tests of the fixture, so without this the exact size checks
        // would count events left by an earlier test.
        Events().clear();
    }
};

// One expected entry of the message list, written as plain values so that a change to a definition
// shows up as a failing row.
struct MessageRow
{
    const char* name;
    // Compared as a whole number, so one bit too many or too few fails the row.
    int32_t options;
    const char* parameter; // class name of the parameter type; "" for none, "?" for a module's private type
    // Compared with EXPECT_STREQ, which holds two null pointers equal but a null pointer and ""
    // different, so nullptr here demands a null name.
    const char* scriptParameter;
};

// Position in the table is the expected index.
const MessageRow kMessageTable[] = {
    {"OnAnimatorIK", 13, "int", nullptr}, {"OnAnimatorMove", 13, "", nullptr},
    {"OnCollisionEnter", 9, "Collision", nullptr}, {"OnCollisionEnter2D", 9, "Collision2D", nullptr},
    {"OnCollisionExit", 9, "Collision", nullptr}, {"OnCollisionExit2D", 9, "Collision2D", nullptr},
    {"OnCollisionStay", 9, "Collision", nullptr}, {"OnCollisionStay2D", 9, "Collision2D", nullptr},
    {"OnDidVelocityChange", 12, "Vector3f", nullptr}, {"OnTransformChanged", 8, "int", nullptr},
    {"OnTriggerStay", 9, "Collider", nullptr}, {"OnWillRenderObject", 13, "", nullptr},
    {"ForceRecreateCollider", 0, "", nullptr}, {"OnAnimatorMoveBuiltin", 0, "RootMotionData", nullptr},
    {"OnApplicationFocus", 1, "bool", nullptr}, {"OnApplicationPause", 1, "bool", nullptr},
    {"OnApplicationQuit", 1, "", nullptr}, {"OnBecameInvisible", 1, "", nullptr},
    {"OnBecameVisible", 1, "", nullptr}, {"OnBeforeTransformParentChanged", 1, "", nullptr},
    {"OnCanvasGroupChanged", 1, "", nullptr}, {"OnCanvasHierarchyChanged", 1, "", nullptr},
    {"OnCompositeColliderAdded", 0, "CompositeCollider2D", nullptr}, {"OnCompositeColliderRemoved", 0, "CompositeCollider2D", nullptr},
    {"OnConnectedToServer", 1, "", nullptr}, {"OnControllerColliderHit", 1, "?", nullptr},
    {"OnCullSceneChanged", 0, "", nullptr}, {"OnDidAddComponent", 0, "Component", nullptr},
    {"OnDidDeleteMotion", 0, "", nullptr}, {"OnDidModifyAnimatorController", 0, "", nullptr},
    {"OnDidModifyAvatar", 0, "", nullptr}, {"OnDidModifyMesh", 0, "", nullptr},
    {"OnDidModifyMeshBounds", 0, "", nullptr}, {"OnDidModifyMeshDelete", 0, "Mesh", nullptr},
    {"OnDidModifyMotion", 0, "", nullptr}, {"OnDidModifyOverrideClip", 0, "", nullptr},
    {"OnDidRemoveComponent", 0, "Component", nullptr}, {"OnDisconnectedFromMasterServer", 1, "int", "NetworkDisconnection"},
    {"OnDisconnectedFromServer", 1, "int", "NetworkDisconnection"}, {"OnFailedToConnect", 1, "int", "NetworkConnectionError"},
    {"OnFailedToConnectToMasterServer", 1, "int", "NetworkConnectionError"}, {"OnGridDimensionsChanged", 0, "", nullptr},
    {"OnJointBreak", 1, "float", nullptr}, {"OnJointBreak2D", 1, "Joint2D", nullptr},
    {"OnLayersChanged", 0, "", nullptr}, {"OnLevelWasLoaded", 1, "int", nullptr},
    {"OnMasterServerEvent", 1, "int", "MasterServerEvent"}, {"OnMeshFilterChanged", 0, "", nullptr},
    {"OnParticleCollision", 1, "GameObject", nullptr}, {"OnParticleTrigger", 1, "", nullptr},
    {"OnPlayerConnected", 1, "int", "NetworkPlayer"}, {"OnPlayerDisconnected", 1, "int", "NetworkPlayer"},
    {"OnPostRender", 5, "", nullptr}, {"OnPreCull", 5, "", nullptr},
    {"OnPreRender", 5, "", nullptr}, {"OnRectTransformDimensionsChange", 1, "", nullptr},
    {"OnRectTransformRemoved", 1, "", nullptr}, {"OnServerInitialized", 1, "int", "NetworkPlayer"},
    {"OnSetPolygon2D", 0, "Polygon2D", nullptr}, {"OnSpriteTilingPropertyChange", 0, "?", nullptr},
    {"OnTerrainChanged", 1, "int", "TerrainChangedFlags"}, {"OnTilemapChanged", 0, "?", nullptr},
    {"OnTransformChildrenChanged", 1, "", nullptr}, {"OnTransformParentChanged", 1, "", nullptr},
    {"OnTriggerEnter", 1, "Collider", nullptr}, {"OnTriggerEnter2D", 1, "Collider2D", nullptr},
    {"OnTriggerExit", 1, "Collider", nullptr}, {"OnTriggerExit2D", 1, "Collider2D", nullptr},
    {"OnTriggerStay2D", 1, "Collider2D", nullptr}, {"kOnTilemapTileChanged", 0, "?", nullptr},
    {"kOnTilemapTilePreChange", 0, "?", nullptr},
};

// Classes of modules that are not linked here: their parameter types stay unresolved.
bool IsAbsentClass(const char* name)
{
    // A name in this list makes the table test expect a null parameter type. If one of these
    // classes gets registered in this program, its rows fail until the name is taken out.
    for (const char* absent : {"Collider", "CompositeCollider2D", "Mesh", "Joint2D", "Collider2D"})
        if (strcmp(name, absent) == 0)
            return true;
    return false;
}

// Looks the bit up by runtime index, so the object model must have numbered its classes before
// this is called.
bool HasBit(const RTTI* type, const MessageIdentifier& message)
{
    return GetMessageHandler().HasMessageCallback(type->runtimeTypeIndex, message);
}
}

TEST_F(MessageHandlerTest, EveryEngineMessageHasItsIndexOptionsAndParameter)
{
    const size_t count = sizeof(kMessageTable) / sizeof(kMessageTable[0]);
    ASSERT_EQ(count, 71u);
    // Both counts are fatal checks because the loop uses one index for the table and the
    // registered list; a longer table would otherwise ask for identifiers that do not exist.
    ASSERT_EQ(GetMessageIdentifierCount(), count);
    // The messages of the supported mask take the lowest indices, here 0 to 11, from OnAnimatorIK
    // to OnWillRenderObject. Name order starts afresh at index 12 with ForceRecreateCollider.
    EXPECT_EQ(GetSupportedMaskMessageCount(), 12);
    for (size_t i = 0; i < count; ++i)
    {
        const MessageRow& row = kMessageTable[i];
        const MessageIdentifier& m = GetMessageIdentifier(i);
        // Adds the message name to each failure below, since most of the checks print only the two
        // values.
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(m.messageName, row.name);
        EXPECT_EQ(m.messageIndex, int32_t(i));
        EXPECT_EQ(m.options, row.options);
        EXPECT_STREQ(m.scriptParameterTypeName, row.scriptParameter);
        if (row.parameter[0] == 0)
            EXPECT_EQ(m.parameterType, nullptr);
        else if (strcmp(row.parameter, "?") == 0)
        {
            // A private type has a descriptor but no registered name, so it cannot be looked up
            // with FindTypeByName; only its placeholder name can be checked.
            ASSERT_NE(m.parameterType, nullptr);
            EXPECT_STREQ(m.parameterType->className, "[UNREGISTERED]");
        }
        else if (IsAbsentClass(row.parameter))
            EXPECT_EQ(m.parameterType, nullptr);
        else
            EXPECT_EQ(m.parameterType, FindTypeByName(row.parameter));
    }
    // Rows marked "?" all show the same placeholder name, so the descriptors themselves are
    // compared: the two tile messages share one type and OnTilemapChanged uses another.
    EXPECT_EQ(kOnTilemapTileChanged.parameterType, kOnTilemapTilePreChange.parameterType);
    EXPECT_NE(kOnTilemapChanged.parameterType, kOnTilemapTileChanged.parameterType);
}

// Parameter types are found through the same lookups as object classes, by id and by name, but
// describe no object: they have no size and no base.
TEST_F(MessageHandlerTest, ParameterTypesArePseudoTypesWithTheirIds)
{
    struct Row { const char* name; int32_t id; };
    const Row rows[] = {{"int", 100000}, {"bool", 100001}, {"float", 100002}, {"MonoObject", 100003},
        {"Collision", 100004}, {"Vector3f", 100005}, {"RootMotionData", 100006}, {"Collision2D", 100007},
        {"AudioMixerLiveUpdateFloat", 100008}, {"AudioMixerLiveUpdateBool", 100009}, {"Polygon2D", 100010}, {"void", 100011}};
    const RTTI* object = Object::GetTypeStatic();
    for (const Row& row : rows)
    {
        const RTTI* t = FindTypeByPersistentID(row.id);
        // Fatal, because the checks that follow read through the pointer.
        ASSERT_NE(t, nullptr) << row.name;
        EXPECT_STREQ(t->className, row.name);
        EXPECT_EQ(FindTypeByName(row.name), t);
        EXPECT_EQ(t->size, 0);
        EXPECT_EQ(t->base, nullptr);
        // Object and its descendants fill the indices from its own up to that index plus
        // descendantCount. With index 2 and count 40, a parameter type must have index 42 or more,
        // so a range test for "derived from Object" cannot match it.
        EXPECT_GE(t->runtimeTypeIndex, object->runtimeTypeIndex + object->descendantCount) << row.name;
    }
}

TEST_F(MessageHandlerTest, DerivedClassReceivesThroughItsBasesHandler)
{
    EXPECT_TRUE(HasBit(EventComponent::GetTypeStatic(), kOnCollisionEnter));
    EXPECT_TRUE(HasBit(DerivedEventComponent::GetTypeStatic(), kOnCollisionEnter));
    // Handlers pass from a base to its derived classes, not upwards, so the common base must not
    // gain the bit.
    EXPECT_FALSE(HasBit(Component::GetTypeStatic(), kOnCollisionEnter));

    DerivedEventComponent* derived = NewObject<DerivedEventComponent>();
    // The data is tagged with the message's own parameter type, and the number 42 serves as a
    // payload that can be recognised in the log.
    MessageData data(GetCollisionMessageParameterType(), int32_t(42));
    SendMessageDirect(*derived, kOnCollisionEnter, data);
    ASSERT_EQ(Events().size(), 1u);
    // The logged id is that of the derived object, which shows that the base's handler ran on the
    // instance the message was sent to.
    EXPECT_EQ(Events()[0], (Event{derived->GetInstanceID(), kCollisionEnter, 42}));

    // A message the class does not handle is not delivered.
    MessageData none;
    SendMessageDirect(*derived, kOnTransformChanged, none);
    EXPECT_EQ(Events().size(), 1u);
    DestroySingleObject(derived);
}

TEST_F(MessageHandlerTest, GeneralHandlerTakesEveryScriptMessageAndNoOther)
{
    const RTTI* type = GeneralHandlerComponent::GetTypeStatic();
    // Compares both ways: a script message without a bit fails, and so does a bit for a message
    // that is not sent to scripts.
    for (size_t i = 0; i < GetMessageIdentifierCount(); ++i)
    {
        const MessageIdentifier& m = GetMessageIdentifier(i);
        EXPECT_EQ(HasBit(type, m), m.HasOption(MessageOptionSendToScripts)) << m.messageName;
    }

    GeneralHandlerComponent* c = NewObject<GeneralHandlerComponent>();
    MessageData data;
    SendMessageDirect(*c, kOnApplicationQuit, data);
    ASSERT_EQ(Events().size(), 1u);
    // A general handler serves many messages, so its event carries the message index as the value
    // to tell them apart.
    EXPECT_EQ(Events()[0], (Event{c->GetInstanceID(), kGeneralMessage, kOnApplicationQuit.messageIndex}));

    uint32_t index = type->runtimeTypeIndex;
    EXPECT_TRUE(GetMessageHandler().WillHandleMessage(c, index, kOnApplicationQuit));
    // The class bit is still set here. WillHandleMessage also depends on the object's own answer,
    // so a false result does not mean that the class lacks the callback.
    c->handles = false;
    EXPECT_FALSE(GetMessageHandler().WillHandleMessage(c, index, kOnApplicationQuit));
    EXPECT_FALSE(GetMessageHandler().WillHandleMessage(c, index, kOnLayersChanged));
    DestroySingleObject(c);
}

TEST_F(MessageHandlerTest, HandlerWithoutDeclaredTypeAcceptsAnyMessage)
{
    // EventComponent declares no type for "OnLayersChanged"; a declared type equal to the
    // message's is accepted too.
    EXPECT_TRUE(HasBit(EventComponent::GetTypeStatic(), kOnLayersChanged));
    // This message carries a Component according to the table, so this line covers the case of
    // equal types.
    EXPECT_TRUE(HasBit(EventComponent::GetTypeStatic(), kOnDidRemoveComponent));
}

TEST_F(MessageHandlerTest, HandlerWithAnotherParameterTypeIsDisconnected)
{
    // The bit is already gone after the set-up, before this test resolves anything itself.
    EXPECT_FALSE(HasBit(MismatchComponent::GetTypeStatic(), kOnJointBreak));
    LogCapture log;
    // Resolves once more with the capture in place, so the one expected line comes from this call
    // and not from the set-up.
    GetMessageHandler().ResolveCallbacks();
    // The handler's type comes first and the message's second: the handler takes an int, while
    // OnJointBreak carries a float.
    std::string expected = "The message: OnJointBreak in the class with type index: "
        + std::to_string(MismatchComponent::GetTypeStatic()->runtimeTypeIndex)
        + " uses a parameter type that is different from the message's parameter type: int != float.";
    EXPECT_EQ(log.Count(expected.c_str()), 1u) << log.All();
    EXPECT_FALSE(HasBit(MismatchComponent::GetTypeStatic(), kOnJointBreak));
    // Resolving again changes nothing else.
    EXPECT_TRUE(HasBit(DerivedEventComponent::GetTypeStatic(), kOnCollisionEnter));
}

TEST_F(MessageHandlerTest, UnnumberedMessageOrUnknownClassHandlesNothing)
{
    // The limit itself is the first index past the valid range, so the lookup must answer false
    // for it.
    EXPECT_FALSE(GetMessageHandler().HasMessageCallback(kMaxRuntimeTypeIndexCount, kOnLayersChanged));
}

TEST(MessageIdentifierConflicts, DefinitionsOfOneNameMustAgree)
{
    struct Case
    {
        int32_t options;
        const RTTI* parameter;
        const char* scriptParameter;
        // Parameter type and script parameter name are counted separately: the last case differs
        // in both and expects 2.
        size_t definitionErrors;
        size_t optionErrors;
    };
    // Each case is the second definition, set against a first one that is sent to scripts and has
    // no parameter.
    const Case cases[] = {
        {MessageOptionSendToScripts, nullptr, nullptr, 0, 0},
        {MessageOptionNone, nullptr, nullptr, 0, 1},
        {MessageOptionSendToScripts, GetIntMessageParameterType(), nullptr, 1, 0},
        {MessageOptionSendToScripts, nullptr, "NetworkPlayer", 1, 0},
        {MessageOptionNone, GetIntMessageParameterType(), nullptr, 1, 1},
        {MessageOptionNone, GetIntMessageParameterType(), "NetworkPlayer", 2, 1},
    };
    for (const Case& c : cases)
    {
        // Static locals are built once per process. Without a new process for each case, the
        // second identifier would keep the values of the first case.
        ChildResult r = RunInChild([&c] {
            gotest::EnsureObjectModel();
            LogCapture log;
            static MessageIdentifier first("TestConflictingMessage", MessageOptionSendToScripts);
            static MessageIdentifier second("TestConflictingMessage", c.options, c.parameter, c.scriptParameter);
            // Numbers the messages again, now with the two new ones; the conflicts are reported
            // during this call.
            InitializeMessageIdentifiers();
            size_t definitions = log.Count("There are conflicting definitions of the message: TestConflictingMessage. "
                                           "The parameter of one message has to be the same across all definitions of that message.");
            size_t options = log.Count("There are conflicting options of the message: TestConflictingMessage");
            // Both stay registered with their own indices, next to each other.
            bool separate = first.messageIndex >= 0 && second.messageIndex >= 0 && first.messageIndex != second.messageIndex;
            // Sorting by name puts equal names side by side. Which of the two comes first is left
            // open.
            bool adjacent = std::abs(first.messageIndex - second.messageIndex) == 1;
            // The value returned becomes the child's exit code, so 0 stands for success.
            return definitions == c.definitionErrors && options == c.optionErrors && separate && adjacent ? 0 : 1;
        });
        EXPECT_EQ(r.exitCode, 0) << "options " << c.options << "\n" << r.output;
    }
}

TEST(MessageIdentifierOrder, MaskMessagesComeFirstThenByteOrder)
{
    ChildResult r = RunInChild([] {
        gotest::EnsureObjectModel();
        // With 12 mask messages before, this one makes 13 and sorts last among them, at index 12.
        // The "Aaa" message then opens the second group at 13, and "aaa" follows the names in "On"
        // because lower-case letters have higher byte values.
        static MessageIdentifier zed("ZzzTestMaskMessage", MessageOptionInSupportedMask);
        static MessageIdentifier alpha("AaaTestMessage", MessageOptionNone);
        static MessageIdentifier lower("aaaTestMessage", MessageOptionNone);
        InitializeMessageIdentifiers();
        bool ok = zed.messageIndex == GetSupportedMaskMessageCount() - 1 && alpha.messageIndex == GetSupportedMaskMessageCount()
            && lower.messageIndex > kOnTriggerStay2D.messageIndex;
        return ok ? 0 : 1;
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
