// The one-motion controller an Animator samples a clip through: its state's hashes, the value
// layout and defaults copied from the bound controller, and that destroying frees what building made.
#include "Modules/Animation/Animator/SamplingControllerConstant.h"
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace samplingconstanttest
{
// Counts the blocks given out and not yet returned.
class CountingAllocator final : public AnimationAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        ++live;
        return inner.Allocate(size, alignment);
    }
    void Deallocate(void* block) override
    {
        // Freeing null gives nothing back, so counting it would push live below the number of
        // blocks still out.
        if (block != nullptr)
            --live;
        inner.Deallocate(block);
    }
    LabelAllocator inner{kMemAnimation};
    int live = 0;
};

// A bound controller reduced to what the sampling controller copies from: a value layout and its
// defaults. It keeps its own pointers to both and frees them itself, after the constant that
// refers to them.
struct SourceController
{
    // `types` null: a controller without animated values.
    SourceController(const uint32_t* types, uint32_t count)
    {
        // Null types leave the layout null, while non-null types with a count of 0 still create an
        // empty layout. The second test needs both forms.
        values = types != nullptr ? CreateValueArrayConstantFromTypes(types, count, allocator) : nullptr;
        defaults = values != nullptr ? CreateValueArray(*values, allocator) : nullptr;
        constant = CreateControllerConstant(0, nullptr, 0, nullptr, values, defaults, allocator);
    }
    ~SourceController()
    {
        DestroyControllerConstant(constant, allocator);
        DeallocateWithAllocator(defaults, allocator);
        DestroyValueArrayConstant(values, allocator);
    }
    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    ControllerConstant* constant = nullptr;
};

struct Clip
{
    explicit Clip(const char* name)
    {
        // The environment and managers have to be in place before the clip object is created.
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        clip = NewObject<AnimationClip>();
        clip->SetName(name);
    }
    ~Clip() { DestroySingleObject(clip); }
    AnimationClip* clip = nullptr;
};

TEST(SamplingControllerConstant, OneStatePlaysTheMotionUnderItsNameHash)
{
    // Two floats and one position: three values in the layout, but the defaults are stored by
    // type, so the second float is m_FloatValues[1] although it is the third value.
    const uint32_t types[] = {kFloatType, kPositionType, kFloatType};
    SourceController source(types, 3);
    // A default set by hand, so that finding 0.75 in the result shows the source's values were
    // copied.
    source.defaults->m_FloatValues[1] = 0.75f;
    Clip walk("Walk");
    // Separate from the source's allocator, so live counts only the blocks the build asked for.
    CountingAllocator allocator;
    ControllerConstant* constant = BuildSamplingControllerConstant(*walk.clip, *source.constant, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_LayerCount, 1u);
    ASSERT_EQ(constant->m_StateMachineCount, 1u);
    const StateMachineConstant& machine = *constant->m_StateMachineArray[0];
    ASSERT_EQ(machine.m_StateConstantCount, 1u);
    EXPECT_EQ(machine.m_MotionSetCount, 1u);
    EXPECT_EQ(machine.m_DefaultState, 0u);
    const StateConstant& state = *machine.m_StateConstantArray[0];
    // The length 4 leaves out the terminating zero. With a single state and no path above it, the
    // name, path and full path ids all carry this one hash.
    const uint32_t hash = ComputeCRC32("Walk", 4);
    EXPECT_EQ(state.m_NameID, hash);
    EXPECT_EQ(state.m_PathID, hash);
    EXPECT_EQ(state.m_FullPathID, hash);
    EXPECT_EQ(state.m_TransitionConstantCount, 0u);
    EXPECT_TRUE(state.m_Loop);
    EXPECT_TRUE(state.m_WriteDefaultValues);
    ASSERT_EQ(state.m_BlendTreeCount, 1u);
    EXPECT_EQ(state.m_BlendTreeConstantIndexArray[0], 0);
    const LayerConstant& layer = *constant->m_LayerArray[0];
    EXPECT_EQ(layer.m_BodyMask.m_Words[0], 0xFFFFFFFFu);
    // 63 is the lowest six bits, so the last word of a full body mask is only partly used.
    EXPECT_EQ(layer.m_BodyMask.m_Words[2], 63u);
    EXPECT_TRUE(layer.m_SkeletonMask.IsNull());
    EXPECT_EQ(layer.m_DefaultWeight, 1.0f);
    EXPECT_TRUE(CheckControllerConstant(*constant));

    // The same value layout and defaults, in blocks of its own.
    ASSERT_EQ(constant->m_Values->m_Count, 3u);
    // Sharing the source's block would leave the result pointing at freed memory once the source
    // goes, and destroying both would free it twice.
    EXPECT_NE(constant->m_Values.Get(), source.values);
    // Compares all three layout entries byte for byte, so their order counts as well as their
    // content.
    EXPECT_EQ(0, std::memcmp(constant->m_Values->m_ValueArray.Get(), source.values->m_ValueArray.Get(), 3 * sizeof(ValueConstant)));
    ASSERT_EQ(constant->m_DefaultValues->m_FloatCount, 2u);
    EXPECT_EQ(constant->m_DefaultValues->m_FloatValues[1], 0.75f);
    EXPECT_EQ(constant->m_DefaultValues->m_PositionCount, 1u);

    DestroySamplingControllerConstant(constant, allocator);
    // Zero means that one destroy call also returned the copied layout and defaults, not just the
    // states and layers.
    EXPECT_EQ(allocator.live, 0);
}

TEST(SamplingControllerConstant, ASourceWithoutValuesGivesEmptyValues)
{
    Clip clip("");
    // False gives a source whose layout and defaults are null, true one whose layout exists but
    // has no entries. Both must come out the same.
    for (bool withConstant : {false, true})
    {
        SCOPED_TRACE(withConstant);
        // An array cannot have length zero, so it has one element, and the count of 0 passed with
        // it says that none is used.
        const uint32_t none[1] = {};
        SourceController source(withConstant ? none : nullptr, 0);
        CountingAllocator allocator;
        ControllerConstant* constant = BuildSamplingControllerConstant(*clip.clip, *source.constant, allocator);
        ASSERT_NE(constant, nullptr);
        // The result has a layout and defaults even when the source has neither, so code reading
        // them needs no null check.
        EXPECT_EQ(constant->m_Values->m_Count, 0u);
        EXPECT_EQ(constant->m_DefaultValues->m_FloatCount, 0u);
        EXPECT_EQ(constant->m_LayerArray[0]->m_StateMachineIndex, 0u);
        EXPECT_EQ(constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_NameID, ComputeCRC32("", 0));
        DestroySamplingControllerConstant(constant, allocator);
        EXPECT_EQ(allocator.live, 0);
    }
    CountingAllocator allocator;
    // Destroying null does nothing, so a caller may pass on a controller that was never built.
    DestroySamplingControllerConstant(nullptr, allocator);
    EXPECT_EQ(allocator.live, 0);
}
}
