// Layers laid over each other: override and additive floats, integers below half weight, the
// single-layer shortcut.
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace animationlayermixertest
{
// Writes one float and one integer.
class ValueSource final : public AnimationPlayable
{
public:
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        ++calls;
        lastPose = output.pose;
        output.pose->m_ValueArray->m_FloatValues[0] = value;
        output.pose->m_ValueArrayMask->m_FloatValues[0] = true;
        output.pose->m_ValueArray->m_IntValues[0] = integer;
        output.pose->m_ValueArrayMask->m_IntValues[0] = true;
    }
    float value = 0.0f;
    int32_t integer = 0;
    int calls = 0;
    AnimationNodeOutput* lastPose = nullptr;
};

class AnimationLayerMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const uint32_t types[] = {kFloatType, kIntType};
        values = CreateValueArrayConstantFromTypes(types, 2, allocator);
        defaults = CreateValueArray(*values, allocator);
        defaults->m_FloatValues[0] = 10.0f;
        defaults->m_IntValues[0] = 5;
        pose = CreateAnimationNodeOutput(*values, false, false, false, allocator);
        constant.valueConstant = values;
        constant.defaultValues = defaults;
        output.pose = pose;
        mixer = TOVAN_NEW(AnimationLayerMixerPlayable, kMemDirector)();
        graph.AddPlayable(*mixer);
    }
    void TearDown() override
    {
        mixer->DeallocateBindings();
        DestroyAnimationNodeOutput(pose, allocator);
        DeallocateWithAllocator(defaults, allocator);
        DestroyValueArrayConstant(values, allocator);
    }
    ValueSource* AddLayer(float value, int32_t integer, float weight)
    {
        ValueSource* source = TOVAN_NEW(ValueSource, kMemDirector)();
        graph.AddPlayable(*source);
        source->value = value;
        source->integer = integer;
        EXPECT_TRUE(Playable::Connect(source, 0, mixer, -1));
        mixer->SetInputWeight(mixer->GetInputCount() - 1, weight);
        return source;
    }
    void Evaluate()
    {
        mixer->AllocateBindings(constant, nullptr);
        mixer->ProcessAnimation(constant, input, output);
    }

    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    AnimationNodeOutput* pose = nullptr;
    AnimationEvaluationConstant constant;
    AnimationEvaluationInput input;
    AnimationEvaluationOutput output;
    PlayableGraph graph;
    AnimationLayerMixerPlayable* mixer = nullptr;
};

TEST_F(AnimationLayerMixerTest, SecondLayerAtHalfWeightOverridesOrAdds)
{
    struct Case
    {
        const char* name;
        bool additive;
        float expected;
    };
    const Case cases[] = {{"override", false, 3.0f}, {"additive", true, 4.0f}};
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        AddLayer(2.0f, 7, 1.0f);
        AddLayer(4.0f, 9, 0.5f);
        mixer->SetLayerAdditive(1, c.additive);
        Evaluate();
        EXPECT_NEAR(pose->m_ValueArray->m_FloatValues[0], c.expected, 1e-5f) << c.name;
        EXPECT_TRUE(pose->m_ValueArrayMask->m_FloatValues[0]) << c.name;
        // The integer of the half-weight layer is not applied; layer 0's stays.
        EXPECT_EQ(pose->m_ValueArray->m_IntValues[0], 7) << c.name;
    }
}

TEST_F(AnimationLayerMixerTest, AnIntegerFromALayerBelowFullWeightIsNotApplied)
{
    AddLayer(2.0f, 9, 0.5f);
    AddLayer(2.0f, 9, 0.0f);
    Evaluate();
    EXPECT_FALSE(pose->m_ValueArrayMask->m_IntValues[0]);
    EXPECT_NE(pose->m_ValueArray->m_IntValues[0], 9);
}

TEST_F(AnimationLayerMixerTest, OneNonAdditiveLayerEvaluatesStraightIntoTheOutput)
{
    ValueSource* only = AddLayer(2.0f, 9, 1.0f);
    Evaluate();
    EXPECT_EQ(only->lastPose, pose);
    EXPECT_EQ(pose->m_ValueArray->m_FloatValues[0], 2.0f);
    // Layer 0's scratch pose keeps what it produced, for a cached pose to capture.
    EXPECT_EQ(mixer->GetScratchPose(0)->m_ValueArray->m_FloatValues[0], 2.0f);

    mixer->DeallocateBindings();
    mixer->SetLayerAdditive(0, true);
    Evaluate();
    EXPECT_NE(only->lastPose, pose);
}

TEST_F(AnimationLayerMixerTest, LayersFollowTheInputCount)
{
    AddLayer(2.0f, 9, 1.0f);
    AddLayer(4.0f, 9, 0.5f);
    mixer->SetLayerAdditive(1, true);
    EXPECT_EQ(mixer->GetLayerCount(), 2);
    mixer->SetInputCount(1);
    EXPECT_EQ(mixer->GetLayerCount(), 1);
    EXPECT_FALSE(mixer->IsLayerAdditive(1));
    mixer->SetInputCount(2);
    EXPECT_FALSE(mixer->IsLayerAdditive(1));
    EXPECT_EQ(mixer->GetLayerWeight(1), 0.0f);
}
} // namespace animationlayermixertest
