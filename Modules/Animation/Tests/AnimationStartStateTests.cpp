// The values the animation units hold from start-up on: the messages clips, avatars and
// controllers send when they change, and the binding cache with its handler slots and its entry in
// the callbacks run after the script assemblies reload.
#include <gtest/gtest.h>
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Testing/Animation/CurveBindingFixture.h"

namespace
{
using AnimationStartState = bindingtest::CurveBindingTest;
} // namespace

TEST(AnimationStartStateMessages, ChangeMessagesCarryNoOptionsAndNoParameter)
{
    const struct
    {
        const MessageIdentifier& message;
        const char* name;
    } rows[] = {
        {kOnDidModifyMotion, "OnDidModifyMotion"},
        {kOnDidDeleteMotion, "OnDidDeleteMotion"},
        {kOnDidModifyAvatar, "OnDidModifyAvatar"},
        {kOnDidModifyAnimatorController, "OnDidModifyAnimatorController"},
        {kOnDidModifyOverrideClip, "OnDidModifyOverrideClip"},
    };
    for (const auto& row : rows)
    {
        EXPECT_STREQ(row.message.messageName, row.name);
        EXPECT_EQ(row.message.options, 0) << row.name;
        EXPECT_EQ(row.message.parameterType, nullptr) << row.name;
        EXPECT_EQ(row.message.scriptParameterTypeName, nullptr) << row.name;
    }
}

TEST_F(AnimationStartState, BindingCacheJoinsTheReloadCallbacksWithEmptyHandlerSlotsAndLeavesThem)
{
    CallbackArray<>& reload = GetGlobalCallbacks().didReloadScriptDomain;
    DestroyPropertyBindingCache();
    const uint32_t before = reload.GetCount();

    CreatePropertyBindingCache();
    PropertyBindingCache* cache = GetPropertyBindingCache();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(reload.GetCount(), before + 1);
    EXPECT_EQ(PropertyBindingCache::kCustomBindingSlots, 31);
    for (int32_t slot = 0; slot < PropertyBindingCache::kCustomBindingSlots; ++slot)
        EXPECT_EQ(cache->GetCustomBinding(slot), nullptr) << slot;

    // A reload with no script tables leaves the cache as it was.
    const CallbackArray<>::Entry entry = reload.GetEntry(reload.GetCount() - 1);
    EXPECT_EQ(entry.userData, nullptr);
    const uint32_t builds = cache->GetClassTableBuildCount();
    reinterpret_cast<CallbackArray<>::Function>(entry.function)();
    EXPECT_EQ(cache->GetScriptTableCount(), 0u);
    EXPECT_EQ(cache->GetClassTableBuildCount(), builds);
    EXPECT_EQ(GetPropertyBindingCache(), cache);

    DestroyPropertyBindingCache();
    EXPECT_EQ(GetPropertyBindingCache(), nullptr);
    EXPECT_EQ(reload.GetCount(), before);
    CreatePropertyBindingCache();
}
