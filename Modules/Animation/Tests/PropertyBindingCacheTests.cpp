// Binding GenericBindings through the property binding cache: the active state, native fields by
// their class table, Animator curves, registered handlers, and bindings it must refuse.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Testing/Animation/CurveBindingFixture.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

using bindingtest::AnimatedFields;
using bindingtest::CurveBindingTest;

// The cases name fields by offsetof, as the binding records them; the class derives from Component,
// so it is not standard-layout, where the compilers here support offsetof but warn that the
// language leaves it conditional. (Pushed and popped: the file may share a unit with others.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
uint32_t TextCrc(const char* text) { return ComputeCRC32(text, std::strlen(text)); }

class PropertyCacheTest : public CurveBindingTest
{
protected:
    PropertyBindingCache& Cache() { return *GetPropertyBindingCache(); }
    GenericBinding Binding(const char* path, const RTTI* type, const char* attribute, bool objectReference = false)
    {
        GenericBinding binding;
        Cache().CreateGenericBinding(path, type, kInstanceIDNone, attribute, objectReference, binding);
        return binding;
    }
};

// Answers one float property, "m_Speed", of AnimatedFields through its accessors.
float GetSpeed(Object& target) { return static_cast<AnimatedFields&>(target).m_Speed; }
void SetSpeed(Object& target, float value) { static_cast<AnimatedFields&>(target).m_Speed = value * 2.0f; }
}

TEST_F(PropertyCacheTest, TheActiveStateBindsOnChildrenButNeverOnTheRoot)
{
    EXPECT_EQ(TextCrc("m_IsActive"), 0x7C5A22F6u);
    GameObject* root = Node("Root");
    GameObject* child = Node("Child", root);
    CurveTarget target;
    EXPECT_EQ(Cache().Bind(Binding("", GameObject::GetTypeStatic(), "m_IsActive"), *root->QueryTransform(), target), nullptr);
    EXPECT_EQ(target.kind, kCurveTargetUnbound);
    EXPECT_EQ(Cache().Bind(Binding("Child", GameObject::GetTypeStatic(), "m_IsActive"), *child->QueryTransform(), target), GetBoolValueToken());
    EXPECT_EQ(target.kind, kCurveTargetGameObjectActive);
    EXPECT_EQ(target.targetObject, child);
    EXPECT_EQ(Cache().Bind(Binding("Child", GameObject::GetTypeStatic(), "m_Layer"), *child->QueryTransform(), target), nullptr);
}

TEST_F(PropertyCacheTest, NativeFieldsBindThroughOneTablePerClass)
{
    GameObject* first = Node("First");
    GameObject* second = Node("Second");
    AnimatedFields* a = AddTo<AnimatedFields>(*first);
    AnimatedFields* b = AddTo<AnimatedFields>(*second);
    struct Case
    {
        const char* attribute;
        const RTTI* valueType;
        int32_t kind;
        size_t offset;
    };
    const Case cases[] = {
        {"m_Speed", GetFloatValueToken(), kCurveTargetFloat, offsetof(AnimatedFields, m_Speed)},
        {"m_On", GetBoolValueToken(), kCurveTargetBool, offsetof(AnimatedFields, m_On)},
        {"m_Flag", GetBoolValueToken(), kCurveTargetBool, offsetof(AnimatedFields, m_Flag)},
        {"m_Offset.y", GetFloatValueToken(), kCurveTargetFloat, offsetof(AnimatedFields, m_Offset) + 4},
        {"m_Count", nullptr, kCurveTargetUnbound, 0},
        {"m_Hidden", nullptr, kCurveTargetUnbound, 0},
        {"m_Offset", nullptr, kCurveTargetUnbound, 0},
        {"m_Speed.x", nullptr, kCurveTargetUnbound, 0},
    };
    for (const Case& c : cases)
    {
        for (AnimatedFields* fields : {a, b})
        {
            CurveTarget target;
            EXPECT_EQ(Cache().Bind(Binding("", AnimatedFields::GetTypeStatic(), c.attribute), *fields->GetGameObject().QueryTransform(), target),
                c.valueType) << c.attribute;
            EXPECT_EQ(target.kind, c.kind) << c.attribute;
            if (c.kind != kCurveTargetUnbound)
            {
                EXPECT_EQ(target.targetPtr, reinterpret_cast<uint8_t*>(fields) + c.offset) << c.attribute;
                EXPECT_EQ(target.targetObject, fields);
            }
        }
    }
    EXPECT_EQ(Cache().GetClassTableBuildCount(), 1u);
    ASSERT_NE(Cache().GetClassTable(AnimatedFields::GetTypeStatic()), nullptr);

    CurveTarget target;
    EXPECT_EQ(Cache().BindObjectReference(Binding("", AnimatedFields::GetTypeStatic(), "m_Speed", true), *first->QueryTransform(), target), nullptr)
        << "native fields take no object-reference curves";
    GameObject* empty = Node("Empty");
    EXPECT_EQ(Cache().Bind(Binding("", AnimatedFields::GetTypeStatic(), "m_Speed"), *empty->QueryTransform(), target), nullptr) << "no such component";
}

// A class met before is answered quickest when its component comes right after the Transform;
// anywhere else in the list, and for its bool fields and absent CRCs, the bind gives the same answers.
TEST_F(PropertyCacheTest, FieldsBindWhereverTheirComponentSits)
{
    AnimatedFields* second = AddTo<AnimatedFields>(*Node("Second"));
    Renderer* renderer = RendererWith(nullptr, 0);
    AnimatedFields* third = AddTo<AnimatedFields>(renderer->GetGameObject());
    ASSERT_NE(&renderer->GetGameObject().GetComponentAtIndex(1), third) << "the fields come after the renderer";
    struct Case
    {
        const char* attribute;
        const RTTI* valueType;
        size_t offset;
    };
    const Case cases[] = {
        {"m_Speed", GetFloatValueToken(), offsetof(AnimatedFields, m_Speed)},
        {"m_On", GetBoolValueToken(), offsetof(AnimatedFields, m_On)},
        {"m_Count", nullptr, 0},
    };
    // Twice each: the first bind of the class enters it, the second takes the quick path.
    for (int round = 0; round < 2; ++round)
        for (AnimatedFields* fields : {second, third})
            for (const Case& c : cases)
            {
                CurveTarget target;
                EXPECT_EQ(Cache().Bind(Binding("", AnimatedFields::GetTypeStatic(), c.attribute), *fields->GetGameObject().QueryTransform(), target),
                    c.valueType) << c.attribute;
                EXPECT_EQ(target.targetPtr, c.valueType != nullptr ? reinterpret_cast<uint8_t*>(fields) + c.offset : nullptr) << c.attribute;
                EXPECT_EQ(target.targetObject, c.valueType != nullptr ? fields : nullptr) << c.attribute;
            }
    CurveTarget target;
    EXPECT_EQ(Cache().Bind(Binding("", AnimatedFields::GetTypeStatic(), "m_Speed"), *Node("Empty")->QueryTransform(), target), nullptr);
}

TEST_F(PropertyCacheTest, AnimatorCurvesAreAnimatorBindingsAnsweredWithoutATarget)
{
    const RTTI* animator = TypeFromPersistentID(kAnimatorPersistentTypeID);
    ASSERT_NE(animator, nullptr);
    GenericBinding binding = Binding("", animator, "RootQ.w");
    EXPECT_EQ(binding.customType, 8);
    EXPECT_EQ(binding.attribute, 13u);
    EXPECT_TRUE(PropertyBindingCache::IsAnimatorBinding(binding));
    EXPECT_EQ(Binding("", animator, "Speed").customType, 0) << "not a built-in Animator curve";
    EXPECT_EQ(Binding("", animator, "RootQ.w", true).customType, 0) << "object-reference curves are never Animator curves";

    GameObject* root = Node("Root");
    CurveTarget target;
    target.kind = 99;
    target.targetPtr = &target;
    EXPECT_EQ(Cache().Bind(binding, *root->QueryTransform(), target), GetFloatValueToken());
    EXPECT_EQ(target.kind, 99);
    EXPECT_EQ(target.targetPtr, &target);

    GenericBinding transform;
    PropertyBindingCache::CreateTransformBinding("Root/Hips", kBindTransformEuler, transform);
    EXPECT_EQ(transform.path, TextCrc("Root/Hips"));
    EXPECT_EQ(transform.attribute, uint32_t(kBindTransformEuler));
    EXPECT_EQ(transform.typeID, 4);
}

TEST_F(PropertyCacheTest, RegisteredHandlersServeTheirPropertiesAndUnknownSlotsBindNothing)
{
    GenericPropertyBinding handler;
    ASSERT_TRUE(handler.AddProperty("m_Intensity", GetFloatValueToken(), &GetSpeed, &SetSpeed));
    Cache().RegisterCustomBinding(*AnimatedFields::GetTypeStatic(), 25, &handler);
    GameObject* root = Node("Root");
    AnimatedFields* fields = AddTo<AnimatedFields>(*root);

    GenericBinding binding = Binding("", AnimatedFields::GetTypeStatic(), "m_Intensity");
    EXPECT_EQ(binding.customType, 25);
    CurveTarget target;
    EXPECT_EQ(Cache().Bind(binding, *root->QueryTransform(), target), GetFloatValueToken());
    EXPECT_EQ(target.customBinding, &handler);
    EXPECT_EQ(target.targetObject, fields);
    EXPECT_TRUE(SetCurveTargetValue(target, 1.5f));
    EXPECT_EQ(fields->m_Speed, 3.0f);
    EXPECT_EQ(target.GetFloatValue(), 3.0f);
    EXPECT_EQ(Binding("", AnimatedFields::GetTypeStatic(), "m_Speed").customType, 0) << "fields the handler does not know stay plain";

    // A stored binding may carry any custom type; slots past the table bind nothing.
    for (uint8_t customType : {uint8_t(7), uint8_t(31), uint8_t(200)})
    {
        GenericBinding stored = binding;
        stored.customType = customType;
        CurveTarget none;
        EXPECT_EQ(Cache().Bind(stored, *root->QueryTransform(), none), nullptr) << int(customType);
        EXPECT_EQ(none.customBinding, nullptr);
    }
    Cache().UnregisterCustomBinding(25);
    EXPECT_EQ(Binding("", AnimatedFields::GetTypeStatic(), "m_Intensity").customType, 0);
}

// Tables of up to 16 fields also answer through their buckets: every CRC finds the slot of the
// first of equal ones, and a CRC the table lacks finds nothing, even one equal to what an empty
// bucket holds. Larger tables keep no buckets.
TEST(PropertyTableSearch, BucketsAnswerEveryCrcOfASmallTableAndNothingElse)
{
    for (uint32_t count : {1u, 2u, 3u, 15u, 16u, 17u})
    {
        std::vector<uint64_t> storage(PropertyTable::BlockSize(count) / sizeof(uint64_t) + 1);
        PropertyTable& table = *reinterpret_cast<PropertyTable*>(storage.data());
        table.count = count;
        // Every third CRC repeats its predecessor; slots tell the entries apart.
        for (uint32_t i = 0; i < count; ++i)
        {
            table.Attributes()[i] = 10 * (i % 3 == 2 ? i - 1 : i) + 5;
            table.Slots()[i] = PropertyTableSlot::Make(int32_t(4 * i), kCurveTargetFloat);
        }
        PadPropertyTableAttributes(table);
        HashPropertyTable(table);
        if (count > PropertyTable::kHashedLimit)
        {
            EXPECT_EQ(table.hashMultiplier, 0u) << count << " entries";
            continue;
        }
        ASSERT_NE(table.hashMultiplier, 0u) << count << " entries";
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t first = i % 3 == 2 ? i - 1 : i;
            const PropertyTableSlot* slot = FindHashedPropertySlot(table, table.hashMultiplier, table.Attributes()[i]);
            ASSERT_NE(slot, nullptr) << count << " entries, entry " << i;
            EXPECT_EQ(slot->Offset(), int32_t(4 * first)) << count << " entries, entry " << i;
        }
        std::vector<uint32_t> absent = {0u, 6u, 0xFFFFFFFFu};
        for (uint32_t b = 0; b < PropertyTable::kHashBuckets; ++b)
            absent.push_back(table.Buckets()[b].attribute);
        for (uint32_t key : absent)
        {
            const bool inTable = std::find(table.Attributes(), table.Attributes() + count, key) != table.Attributes() + count;
            EXPECT_EQ(FindHashedPropertySlot(table, table.hashMultiplier, key) != nullptr, inTable) << count << " entries, key " << key;
        }
    }
}

// Small tables are compared sixteen CRCs at a time over padding that repeats the last CRC, large
// ones searched: every size around the block width and the switch finds each CRC (the last one
// before its copies), the first of equal ones, and nothing for absent ones.
TEST(PropertyTableSearch, FindsEachAttributeAtEveryTableSize)
{
    for (uint32_t count : {0u, 1u, 3u, 4u, 5u, 15u, 16u, 17u, 32u, 63u, 64u, 65u, 200u})
    {
        std::vector<uint64_t> storage(PropertyTable::BlockSize(count) / sizeof(uint64_t) + 1);
        PropertyTable& table = *reinterpret_cast<PropertyTable*>(storage.data());
        table.count = count;
        // Every third CRC repeats its predecessor, so runs of equal ones cross block edges.
        for (uint32_t i = 0; i < count; ++i)
            table.Attributes()[i] = 10 * (i % 3 == 2 ? i - 1 : i) + 5;
        PadPropertyTableAttributes(table);
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t first = i % 3 == 2 ? i - 1 : i;
            EXPECT_EQ(FindPropertyTableIndex(table, 10 * first + 5), first) << count << " entries, entry " << i;
            EXPECT_EQ(FindPropertyTableIndex(table, 10 * i + 6), count) << count << " entries, after entry " << i;
        }
        EXPECT_EQ(FindPropertyTableIndex(table, 0), count) << count << " entries";
        EXPECT_EQ(FindPropertyTableIndex(table, 0xFFFFFFFFu), count) << count << " entries";
    }
}

#pragma GCC diagnostic pop
