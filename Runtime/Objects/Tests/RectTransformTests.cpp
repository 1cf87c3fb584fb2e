// RectTransform: its stored form, the layout inside the parent's rectangle and the cascade of a
// resize to the children.
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Records the game objects that receive "OnRectTransformDimensionsChange".
class DimensionsListener : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(DimensionsListener, Component)
public:
    using Super::Super;
};

std::vector<std::string>& Received()
{
    // Built on first use and shared by the callback and the tests.
    static std::vector<std::string> received;
    return received;
}

void Record(Object* receiver, int32_t, MessageData&)
{
    // The callback is registered for DimensionsListener alone, so the receiver is a Component and
    // the cast holds. The name it yields is the one Make gave the game object.
    Received().push_back(static_cast<Component*>(receiver)->GetName());
}

void InitializeDimensionsListener()
{
    // Runs as the class's initialize callback, so the registration belongs to the class and the
    // listeners added by Make need no setup of their own.
    GetMessageHandler().RegisterMessageCallback(DimensionsListener::GetTypeStatic(), kOnRectTransformDimensionsChange, &Record, nullptr);
}
}

IMPLEMENT_OBJECT_CLASS(DimensionsListener, {.persistentTypeID = kFirstTestPersistentTypeID + 1110, .callbacks = {.initialize = InitializeDimensionsListener}})

namespace
{
// Builds small hierarchies of game objects, each with a RectTransform and a listener. Tests get
// the RectTransform back, while the fixture keeps the root game objects and destroys them at the
// end.
class RectTransformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gotest::EnsureObjectModel();
        // The list outlives a test, so names recorded by the previous one have to go.
        Received().clear();
    }
    void TearDown() override
    {
        for (GameObject* go : m_Roots)
            DestroyObjectChecked(go);
    }

    // Makes an active game object and only then attaches it to its parent. Objects without a
    // parent go into m_Roots for TearDown; a child is left to its root. Setting up can itself send
    // messages, so a test that checks Received should clear it first.
    RectTransform* Make(const char* name, RectTransform* parent)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetName(name);
        RectTransform* rect = NewObject<RectTransform>();
        go->AppendComponent(rect);
        go->AppendComponent(NewObject<DimensionsListener>());
        go->Activate();
        if (parent != nullptr)
            rect->SetParent(parent, 0);
        else
            m_Roots.push_back(go);
        return rect;
    }

    std::vector<GameObject*> m_Roots;
};
}

TEST_F(RectTransformTest, StretchedChildFollowsTheParentSize)
{
    RectTransform* parent = Make("Parent", nullptr);
    parent->SetSizeDelta(Vector2f(200, 100));
    // The pivot lies in the middle by default, so a rectangle of 200 by 100 starts at -100, -50.
    EXPECT_EQ(parent->GetRect(), Rectf(-100, -50, 200, 100));
    RectTransform* child = Make("Child", parent);
    RectTransform* other = Make("Other", parent);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(-20, -20));
    // With anchors at 0 and 1 the child spans the whole parent and the size delta is added: 200 -
    // 20 = 180 wide and 100 - 20 = 80 high. The other child keeps its anchors on one point, so its
    // size does not depend on the parent.
    EXPECT_EQ(child->GetRect().width, 180.0f);
    EXPECT_EQ(child->GetRect().height, 80.0f);
    EXPECT_EQ(other->GetRect(), Rectf(-50, -50, 100, 100));

    // Drops the messages caused by the setup above, leaving those of the one resize: the child
    // becomes 300 - 20 = 280 wide. The expected list also fixes the order, child before parent.
    Received().clear();
    parent->SetSizeDelta(Vector2f(300, 100));
    EXPECT_EQ(child->GetRect().width, 280.0f);
    // The stretched child changed; the fixed-size one kept its rectangle.
    EXPECT_EQ(Received(), (std::vector<std::string>{"Child", "Parent"}));
}

TEST_F(RectTransformTest, DirectPositionMovesTheAnchoredPosition)
{
    RectTransform* parent = Make("Parent", nullptr);
    RectTransform* child = Make("Child", parent);
    child->SetLocalPosition(Vector3f(5, 7, 1));
    EXPECT_EQ(child->GetAnchoredPosition(), Vector2f(5, 7));
    // Computes the local position again from the anchored one. Had SetLocalPosition not carried 5,
    // 7 over, this would put the child back at its old place.
    child->UpdateRectTransform(true);
    EXPECT_EQ(child->GetLocalPosition().x, 5.0f);
    EXPECT_EQ(child->GetLocalPosition().y, 7.0f);
}

TEST_F(RectTransformTest, WithoutLinksARectTransformIsEightyBytes)
{
    RectTransform* rect = Make("R", nullptr);
    rect->SetPivot(Vector2f(0, 1));
    rect->SetAnchoredPosition(Vector2f(3, 4));
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*rect, bytes, kIgnoreHierarchyLinks);
    // Without the game object, children and father there remain the rotation with 16 bytes,
    // position and scale with 12 each, and five Vector2f with 8 each: 16 + 24 + 40 = 80.
    EXPECT_EQ(bytes.size(), 80u);
    RectTransform* copy = Make("Copy", nullptr);
    // Reading needs the same flag as writing, or the reader would expect links that the bytes do
    // not hold.
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, kIgnoreHierarchyLinks));
    EXPECT_EQ(copy->GetPivot(), Vector2f(0, 1));
    EXPECT_EQ(copy->GetAnchoredPosition(), Vector2f(3, 4));
}

TEST_F(RectTransformTest, StoredPositionLoadsAsTheAnchoredPosition)
{
    RectTransform* rect = Make("R", nullptr);
    rect->SetAnchoredPosition(Vector2f(12, -4));
    storedlayout::StoredObject stored;
    storedlayout::Store(*rect, stored);
    TypeTreeIterator field = stored.tree.Root().FindChild("m_AnchoredPosition");
    ASSERT_FALSE(field.IsNull());
    // Only the name in the stored tree changes, not the data, so the safe read has to accept
    // "m_Position" as a second name for the anchored position.
    stored.tree.SetNodeName(field, "m_Position");
    RectTransform* copy = Make("Copy", nullptr);
    ASSERT_TRUE(storedlayout::SafeRead(stored, *copy));
    EXPECT_EQ(copy->GetAnchoredPosition(), Vector2f(12, -4));
}

// The generated layout: names, types, sizes and the meta flags the class gives its fields.
TEST_F(RectTransformTest, TypeTreeLayout)
{
    RectTransform* rect = Make("R", nullptr);
    TypeTree tree;
    GenerateObjectTypeTree(*rect, tree, 0);
    EXPECT_STREQ(tree.Root().GetType(), "RectTransform");
    struct Expected
    {
        const char* name;
        const char* type;
        int32_t size;
        uint32_t flags;
    };
    // The fields in stored order, which is part of the check. A size of -1 stands for the vector,
    // whose length varies.
    const Expected expected[] = {
        {"m_GameObject", "PPtr<GameObject>", 12, 0x41},
        {"m_LocalRotation", "Quaternionf", 16, 0x200000}, {"m_LocalPosition", "Vector3f", 12, 0x200000},
        {"m_LocalScale", "Vector3f", 12, 0x200000},       {"m_Children", "vector", -1, 0x41},
        {"m_Father", "PPtr<Transform>", 12, 0x1},         {"m_AnchorMin", "Vector2f", 8, 0x200000},
        {"m_AnchorMax", "Vector2f", 8, 0x200000},         {"m_AnchoredPosition", "Vector2f", 8, 0x200000},
        {"m_SizeDelta", "Vector2f", 8, 0x200000},         {"m_Pivot", "Vector2f", 8, 0x200000},
    };
    TypeTreeIterator child = tree.Root().Children();
    for (const Expected& e : expected)
    {
        ASSERT_FALSE(child.IsNull()) << e.name;
        EXPECT_STREQ(child.GetName(), e.name);
        EXPECT_STREQ(child.GetType(), e.type);
        EXPECT_EQ(child.GetNode().m_ByteSize, e.size) << e.name;
        // The two bits of 0xC000 are masked out, so the table says nothing about them.
        EXPECT_EQ(child.GetNode().m_MetaFlag & ~0xC000u, e.flags) << e.name;
        child = child.Next();
    }
    // No field may follow the last expected one, so a field added to the class needs an entry in
    // the table.
    EXPECT_TRUE(child.IsNull());
}
