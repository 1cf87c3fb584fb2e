/*
 * Checks the byte layout of game objects and how reading treats current, damaged and older data.
 * The current form is compared with, or read from, byte vectors built by hand, while older forms
 * are written by StoredPairListGameObject and read into a real GameObject through its stored type
 * tree. The fixture owns what the tests create and destroys it in TearDown. Lists filled by a read
 * point at components owned elsewhere, so tests empty them before the fixture destroys the reading
 * object.
 */
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/Transfer.h"
#include <gtest/gtest.h>
#include <cstring>
#include <utility>

using namespace gotest;

namespace gostored
{
// A game object as older data stored it: the component list as {class id, reference} pairs. Its
// stored version is chosen per test.
class StoredPairListGameObject : public Object
{
    DECLARE_OBJECT_CLASS(StoredPairListGameObject, Object)
public:
    using Super::Super;
    // Has to be set before the object is stored, because Transfer hands it to SetVersion at that
    // moment. The tests use 3 and 4.
    int version = 4;
    // The current form keeps only the reference; the class id in front of it exists in this older
    // form alone.
    dynamic_array<std::pair<int32_t, PPtr<Component>>> m_Component;
    uint32_t m_Layer = 0;
    core::string m_Name;
    uint16_t m_Tag = 0;
    bool m_IsActive = false;
};
template<class TransferFunction>
void StoredPairListGameObject::Transfer(TransferFunction& transfer)
{
    // The order of the transfers is the order of the stored bytes. The component list comes first,
    // so its entry count sits at offset 0, which the entry count test relies on when it overwrites
    // that count.
    Super::Transfer(transfer);
    transfer.SetVersion(version);
    TRANSFER_WITH_FLAGS(m_Component, kHideInEditorMask | kStrongPPtrMask | kAlignBytesFlag);
    TRANSFER(m_Layer);
    TRANSFER(m_Name);
    TRANSFER(m_Tag);
    TRANSFER(m_IsActive);
}
IMPLEMENT_OBJECT_CLASS(StoredPairListGameObject, {.persistentTypeID = kFirstTestPersistentTypeID + 1601})
IMPLEMENT_TRANSFERS(StoredPairListGameObject)
}

using namespace gostored;

namespace
{
// An id that no live object has.
const InstanceID kMissingObjectID = -2000000;

// An object must be in one of the two lists at most, and a component given to MakeRoot in neither,
// since destroying the root destroys its components too. Anything registered twice would be
// destroyed twice.
class GameObjectSerializationTest : public ::testing::Test
{
protected:
    void SetUp() override { gotest::EnsureObjectModel(); }
    void TearDown() override
    {
        for (GameObject* root : m_Roots)
            DestroyGameObjectHierarchy(root);
        for (Object* o : m_Objects)
            DestroySingleObject(o);
    }
    GameObject* MakeRoot(const char* name, std::initializer_list<Component*> components = {})
    {
        GameObject* go = NewGameObject(name, components);
        m_Roots.push_back(go);
        return go;
    }
    // Gives a game object without a Transform, as a target for reads. It is destroyed alone,
    // without its components, so a list filled by a read has to be cleared by the test.
    GameObject* MakeBare()
    {
        GameObject* go = NewObject<GameObject>();
        m_Objects.push_back(go);
        return go;
    }
    StoredPairListGameObject* MakeOldForm(int version)
    {
        StoredPairListGameObject* old = NewObject<StoredPairListGameObject>();
        old->version = version;
        m_Objects.push_back(old);
        return old;
    }

    std::vector<GameObject*> m_Roots;
    std::vector<Object*> m_Objects;
};

// Copies the value in the byte order of the machine, which is also how the memory form holds it.
void AppendInt32(std::vector<uint8_t>& out, int32_t value)
{
    uint8_t bytes[4];
    memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
}

TEST_F(GameObjectSerializationTest, MemoryFormHoldsInstanceIdsAndEndsWithTheActiveByte)
{
    EventComponent* extra = NewObject<EventComponent>();
    GameObject* go = MakeRoot("Hello", {extra});
    go->SetLayer(3);
    go->SetTag(7);
    go->SetActive(true);

    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*go, bytes, kNoTransferInstructionFlags);
    std::vector<uint8_t> expected;
    // The expected bytes are a count of 2, two entries of 12 bytes (a 4-byte instance id and 8
    // zero bytes), the layer, the name length 5, the name padded from 5 to 8 bytes, the tag as two
    // bytes with the low one first, and the active byte. That is 4 + 24 + 4 + 4 + 8 + 3 = 47
    // bytes, with no padding at the end.
    AppendInt32(expected, 2);
    for (Component* c : {static_cast<Component*>(go->QueryTransform()), static_cast<Component*>(extra)})
    {
        AppendInt32(expected, c->GetInstanceID());
        expected.insert(expected.end(), 8, 0);
    }
    AppendInt32(expected, 3);
    AppendInt32(expected, 5);
    expected.insert(expected.end(), {'H', 'e', 'l', 'l', 'o', 0, 0, 0});
    expected.insert(expected.end(), {7, 0, 1});
    EXPECT_EQ(ToVector(bytes), expected);

    // Without the hierarchy links the form starts at the layer.
    WriteObjectToByteArray(*go, bytes, kIgnoreHierarchyLinks);
    // Skips the 4-byte count and two 12-byte entries, 28 bytes in all, leaving 19. It also shows
    // that a second write replaces the contents of the array instead of appending.
    EXPECT_EQ(ToVector(bytes), std::vector<uint8_t>(expected.begin() + 4 + 2 * 12, expected.end()));
}

TEST_F(GameObjectSerializationTest, MemoryFormReadsBackResolvedComponentsWithTheirClasses)
{
    EventComponent* extra = NewObject<EventComponent>();
    GameObject* go = MakeRoot("Source", {extra});
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*go, bytes, kNoTransferInstructionFlags);

    GameObject* copy = MakeBare();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, kNoTransferInstructionFlags));
    ASSERT_EQ(copy->GetComponentCount(), 2u);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(0), go->QueryTransform());
    // The bytes carry no class for an entry, so this type can only come from the component that
    // the instance id resolved to.
    EXPECT_EQ(copy->GetComponentTypeAtIndex(0), Transform::GetTypeStatic());
    EXPECT_EQ(copy->GetComponentPtrAtIndex(1), extra);
    EXPECT_EQ(copy->GetComponentTypeAtIndex(1), EventComponent::GetTypeStatic());
    EXPECT_STREQ(copy->GetName(), "Source");
    // The list of the copy is its own; detach it before the copy goes.
    copy->GetComponentContainerInternal().clear();

    // With the links left out the list stays as it was.
    GameObject* untouched = MakeBare();
    // The list gets one entry beforehand, so a read that cleared or refilled it would show.
    untouched->GetComponentContainerInternal().push_back(ComponentPair::FromComponent(extra));
    WriteObjectToByteArray(*go, bytes, kIgnoreHierarchyLinks);
    ASSERT_TRUE(ReadObjectFromByteArray(*untouched, bytes, kIgnoreHierarchyLinks));
    ASSERT_EQ(untouched->GetComponentCount(), 1u);
    EXPECT_EQ(untouched->GetComponentPtrAtIndex(0), extra);
    untouched->GetComponentContainerInternal().clear();
}

TEST_F(GameObjectSerializationTest, EntriesThatResolveToNoComponentStayAsNullEntries)
{
    GameObject* other = MakeRoot("Other");
    std::vector<uint8_t> raw;
    AppendInt32(raw, 2);
    // A game object is no component; the second entry names nothing.
    for (InstanceID id : {other->GetInstanceID(), kMissingObjectID})
    {
        AppendInt32(raw, id);
        raw.insert(raw.end(), 8, 0);
    }
    // The rest of the form: layer 0, name length 1, 'X' padded to 4 bytes, tag 0 and the active
    // byte 1.
    raw.insert(raw.end(), {0, 0, 0, 0, 1, 0, 0, 0, 'X', 0, 0, 0, 0, 0, 1});
    dynamic_array<uint8_t> bytes;
    bytes.assign(raw.data(), raw.data() + raw.size());
    GameObject* go = MakeBare();
    ASSERT_TRUE(ReadObjectFromByteArray(*go, bytes, kNoTransferInstructionFlags));
    ASSERT_EQ(go->GetComponentCount(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(go->GetComponentPtrAtIndex(i), nullptr);
        // A null entry has type index 0. The entries keep their places here, whereas the older
        // pair form drops a reference that does not resolve.
        EXPECT_EQ(go->GetComponentContainerInternal()[i].typeIndex, 0);
    }
    go->GetComponentContainerInternal().clear();
}

TEST_F(GameObjectSerializationTest, AHostileEntryCountFailsTheReadWithoutAllocatingForIt)
{
    std::vector<uint8_t> raw;
    // Claims 2147483647 entries while the 24 bytes that follow hold only two of 12 bytes each. The
    // read has to fail, and it may leave at most those two in the list.
    AppendInt32(raw, 0x7FFFFFFF);
    raw.insert(raw.end(), 24, 0);
    dynamic_array<uint8_t> bytes;
    bytes.assign(raw.data(), raw.data() + raw.size());
    GameObject* go = MakeBare();
    LogCapture log;
    EXPECT_FALSE(ReadObjectFromByteArray(*go, bytes, kNoTransferInstructionFlags));
    EXPECT_LT(go->GetComponentCount(), 3u);
    go->GetComponentContainerInternal().clear();

    // The same count in the older pair form, read through a stored type tree.
    StoredPairListGameObject* old = MakeOldForm(4);
    // One real pair gives the stored data a list whose count can then be overwritten.
    old->m_Component.push_back(std::make_pair(4, PPtr<Component>()));
    storedlayout::StoredObject stored;
    storedlayout::Store(*old, stored);
    int32_t hostile = 0x7FFFFFFF;
    memcpy(stored.bytes.data(), &hostile, 4);
    GameObject* target = MakeBare();
    EXPECT_FALSE(storedlayout::SafeRead(stored, *target));
    EXPECT_EQ(target->GetComponentCount(), 0u);
}

TEST_F(GameObjectSerializationTest, PairFormKeepsResolvedComponentsWithTheirOwnClass)
{
    EventComponent* valid = NewObject<EventComponent>();
    m_Objects.push_back(valid);
    struct Case
    {
        const char* what;
        InstanceID id;
        size_t entries;
    };
    // A reference to a missing object leaves no entry at all, while a live component leaves one.
    const Case cases[] = {{"missing object", kMissingObjectID, 0}, {"valid component", valid->GetInstanceID(), 1}};
    for (const Case& c : cases)
    {
        StoredPairListGameObject* old = MakeOldForm(4);
        // The class id 4 is the same in both cases and does not describe the EventComponent. The
        // type checked below must therefore come from the resolved object and not from the pair.
        old->m_Component.push_back(std::make_pair(4, PPtr<Component>::FromInstanceID(c.id)));
        old->m_Name = "Old";
        old->m_Layer = 9;
        storedlayout::StoredObject stored;
        storedlayout::Store(*old, stored);
        GameObject* go = MakeBare();
        ASSERT_TRUE(storedlayout::SafeRead(stored, *go)) << c.what;
        ASSERT_EQ(go->GetComponentCount(), c.entries) << c.what;
        if (c.entries == 1)
        {
            EXPECT_EQ(go->GetComponentPtrAtIndex(0), valid);
            EXPECT_EQ(go->GetComponentTypeAtIndex(0), EventComponent::GetTypeStatic());
        }
        // Name and layer are stored after the list, so they come out right only if the reader
        // stays in step when it drops an entry.
        EXPECT_STREQ(go->GetName(), "Old") << c.what;
        EXPECT_EQ(go->GetLayer(), 9u) << c.what;
        go->GetComponentContainerInternal().clear();
    }
}

TEST_F(GameObjectSerializationTest, VersionThreeDataOfStoredGameObjectsIsAlwaysActive)
{
    struct Case
    {
        bool persistent;
        bool active;
    };
    // The stored flag is false in both cases. A persistent target becomes active regardless, and a
    // target that is not persistent keeps the stored false.
    const Case cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases)
    {
        StoredPairListGameObject* old = MakeOldForm(3);
        old->m_IsActive = false;
        storedlayout::StoredObject stored;
        storedlayout::Store(*old, stored);
        GameObject* go = MakeBare();
        // Set before the read, because the outcome of the read depends on it.
        go->SetIsPersistent(c.persistent);
        ASSERT_TRUE(storedlayout::SafeRead(stored, *go));
        EXPECT_EQ(go->IsSelfActive(), c.active) << c.persistent;
        go->SetIsPersistent(false);
    }
}

TEST_F(GameObjectSerializationTest, TypeTreeDescribesTheCurrentVersionAndComponentLink)
{
    GameObject* go = MakeRoot("T");
    TypeTree tree;
    GenerateObjectTypeTree(*go, tree, kNoTransferInstructionFlags);
    EXPECT_STREQ(tree.Root().GetType(), "GameObject");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 5);
    const char* names[] = {"m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"};
    const char* types[] = {"vector", "unsigned int", "string", "UInt16", "bool"};
    TypeTreeIterator child = tree.Root().Children();
    for (size_t i = 0; i < 5; ++i, child = child.Next())
    {
        // Stops the test before a name or type is read from a null iterator when the tree has too
        // few children.
        ASSERT_FALSE(child.IsNull());
        EXPECT_STREQ(child.GetName(), names[i]);
        EXPECT_STREQ(child.GetType(), types[i]);
    }
    // Goes down two levels and then one node sideways to reach the node that describes a single
    // list element.
    TypeTreeIterator entry = tree.Root().FindChild("m_Component").Children().Children().Next();
    ASSERT_FALSE(entry.IsNull());
    EXPECT_STREQ(entry.GetType(), "ComponentPair");
    // The reference is the first child of the element, with no class id ahead of it as in the
    // older pairs.
    EXPECT_STREQ(entry.Children().GetType(), "PPtr<Component>");

    // Every component's data starts with its game object.
    TypeTree transformTree;
    GenerateObjectTypeTree(*go->QueryTransform(), transformTree, kNoTransferInstructionFlags);
    EXPECT_STREQ(transformTree.Root().Children().GetName(), "m_GameObject");
}

TEST_F(GameObjectSerializationTest, AComponentLinkedToANonGameObjectReadsDetached)
{
    EventComponent* source = NewObject<EventComponent>();
    m_Objects.push_back(source);
    EventComponent* other = NewObject<EventComponent>();
    m_Objects.push_back(other);
    std::vector<uint8_t> raw;
    // The link names a live component where a game object belongs. These 12 bytes are the whole
    // input, as EventComponent adds no transferred fields of its own; the read succeeds and the
    // link becomes null.
    AppendInt32(raw, other->GetInstanceID());
    raw.insert(raw.end(), 8, 0);
    dynamic_array<uint8_t> bytes;
    bytes.assign(raw.data(), raw.data() + raw.size());
    ASSERT_TRUE(ReadObjectFromByteArray(*source, bytes, kNoTransferInstructionFlags));
    EXPECT_EQ(source->GetGameObjectPtr(), nullptr);
}
