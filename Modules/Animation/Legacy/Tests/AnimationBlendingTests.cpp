// The legacy component's pose: layer weights (the grouping against the state just before
// included), rotation sign alignment, the per-curve road for more than 32 states against an
// oracle of the weight formulas, additive states, the state order, mixing transforms and a
// destroyed target.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/Tests/LegacyAnimationFixture.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace legacytest
{
namespace
{
struct StateRow
{
    const char* name;
    int32_t layer;
    float weight;
    float value;
    // An empty path is the component's own object; "Arm" is the child that WithStates creates.
    const char* path;
};

class AnimationBlendingTest : public LegacyAnimationTest
{
protected:
    // A component whose states each hold x = value on their path, enabled at their weight.
    Animation& WithStates(const std::vector<StateRow>& rows)
    {
        // Each call makes a new hierarchy, so go and arm point to the latest one and a loop over
        // cases does not reuse a pose.
        go = Node("Hero");
        arm = Node("Arm", go);
        Animation& a = *AddAnimation(*go, {});
        for (const StateRow& row : rows)
            a.AddClip(ConstantClip(row.name, row.value, row.path));
        for (const StateRow& row : rows)
        {
            AnimationState& state = *a.GetState(row.name);
            state.SetLayer(row.layer);
            state.SetEnabled(true);
            state.SetWeight(row.weight);
        }
        return a;
    }
    GameObject* go = nullptr;
    GameObject* arm = nullptr;
};

TEST_F(AnimationBlendingTest, LayerWeightsTakeFromTheTopAndAlwaysSumToOne)
{
    // The expected x is the weighted mean of the values. A quarter on top takes 0.25 and leaves
    // 0.75 to the full state below: 0.25 * 1 + 0.75 * 0 = 0.25. Where the weights sum to less than
    // 1 they are scaled up: 0.2 and 0.2 become 0.5 each, and a lone 0.3 becomes 1, so x is the
    // full 2.
    struct Case
    {
        const char* what;
        std::vector<StateRow> states;
        float x;
    } cases[] = {
        {"one state at 0.3", {{"A", 0, 0.3f, 2.0f, ""}}, 2.0f},
        {"a quarter on top", {{"A", 1, 0.25f, 1.0f, ""}, {"B", 0, 1.0f, 0.0f, ""}}, 0.25f},
        {"a full top layer", {{"A", 1, 1.0f, 1.0f, ""}, {"B", 0, 1.0f, 0.0f, ""}}, 1.0f},
        {"one layer, 1 and 1", {{"A", 0, 1.0f, 1.0f, ""}, {"B", 0, 1.0f, 0.0f, ""}}, 0.5f},
        {"one layer, 0.2 and 0.2", {{"A", 0, 0.2f, 1.0f, ""}, {"B", 0, 0.2f, 0.0f, ""}}, 0.5f},
        // The group counter compares with the layer of the state just before, whether or not
        // that one animates the curve: layers 2 and 1 fall into one group here.
        {"grouped across a state without the curve",
            {{"Top", 2, 1.0f, 1.0f, ""}, {"Zed", 1, 1.0f, 5.0f, "Arm"}, {"Ann", 1, 1.0f, 0.0f, ""}}, 0.5f},
        {"the same without it", {{"Top", 2, 1.0f, 1.0f, ""}, {"Ann", 1, 1.0f, 0.0f, ""}}, 1.0f},
    };
    for (const Case& c : cases)
    {
        Animation& a = WithStates(c.states);
        a.Sample();
        EXPECT_NEAR(LocalPosition(*go).x, c.x, 1e-5f) << c.what;
    }
}

// q and -q describe one rotation, here 45 degrees about y. Added at equal weights without aligning
// their signs they cancel to zero, and a fallback to the identity would give a dot product of
// 0.924 instead of 1.
TEST_F(AnimationBlendingTest, OppositeQuaternionsBlendToTheSameRotation)
{
    const Quaternionf q(0.0f, 0.38268343f, 0.0f, 0.92387953f);
    go = Node("Hero");
    Animation& a = *AddAnimation(*go, {});
    for (float sign : {1.0f, -1.0f})
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        Keep(clip);
        clip->SetName(sign > 0.0f ? "Plus" : "Minus");
        clip->SetLegacy(true);
        AnimationCurveQuat curve;
        curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, q * sign));
        curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, q * sign));
        clip->AddRotationCurve(curve, "");
        clip->NotifyClipModified();
        a.AddClip(clip);
    }
    for (const char* name : {"Plus", "Minus"})
    {
        a.GetState(name)->SetEnabled(true);
        a.GetState(name)->SetWeight(1.0f);
    }
    a.Sample();
    const Quaternionf r = go->QueryTransform()->GetLocalRotation();
    // The blend may end on either sign, so the dot product is compared by its size.
    const float dot = std::fabs(r.x * q.x + r.y * q.y + r.z * q.z + r.w * q.w);
    EXPECT_NEAR(dot, 1.0f, 1e-5f);
}

// The weight formulas, written out again: groups of taking-part states split where the layer
// differs from the state before, each group takes what is left, the result normalised.
std::vector<float> OracleWeights(const Animation::States& states, const std::vector<bool>& takesPart)
{
    const size_t n = states.size();
    std::vector<float> weights(n, 0.0f);
    std::vector<int> group(n, 0);
    std::vector<float> sums(n + 1, 0.0f);
    int g = 0;
    // Starting from the first state's own layer keeps that state in group 0 instead of opening a
    // new one.
    int previous = n > 0 ? states[0]->GetLayer() : 0;
    for (size_t i = 0; i < n; ++i)
    {
        if (takesPart[i])
        {
            if (states[i]->GetLayer() != previous)
                ++g;
            sums[size_t(g)] += states[i]->GetWeight();
            group[i] = g;
            weights[i] = states[i]->GetWeight();
        }
        // Moved on for every state, even one that takes no part: with layers 2, 1, 1 and the
        // middle one out, the last sees layer 1 before it and joins the first one's group.
        previous = states[i]->GetLayer();
    }
    std::vector<float> scale(size_t(g) + 1);
    float remaining = 1.0f;
    for (int k = 0; k <= g; ++k)
    {
        // A group summing above 1 is scaled down to the share that is left, while a smaller one
        // leaves the rest to the groups below. Sums of 0.25 and 2 give scales of 1 and 0.375,
        // after which the remainder stops at 0 instead of going negative.
        scale[size_t(k)] = remaining / (sums[size_t(k)] > 1.0f ? sums[size_t(k)] : 1.0f);
        remaining = std::max(remaining - sums[size_t(k)] * remaining, 0.0f);
    }
    float total = 0.0f;
    for (size_t i = 0; i < n; ++i)
        total += weights[i] *= scale[size_t(group[i])];
    // A total of 0.0001 or less gives all zeros, which keeps the division away from zero.
    for (float& w : weights)
        w = total > 0.0001f ? w / total : 0.0f;
    return weights;
}

// x of one path as the oracle blends it: only states with that path take part.
float OracleX(const Animation::States& states, const std::vector<float>& values, const std::vector<std::string>& paths, const char* path)
{
    // Taking part is decided for each path, so one state can weigh differently on the root and on
    // Arm.
    std::vector<bool> takesPart;
    for (size_t i = 0; i < states.size(); ++i)
        takesPart.push_back(states[i]->TakesPartInPose() && paths[i] == path);
    const std::vector<float> weights = OracleWeights(states, takesPart);
    float x = 0.0f;
    for (size_t i = 0; i < states.size(); ++i)
        x += weights[i] * values[i];
    return x;
}

TEST_F(AnimationBlendingTest, MoreThanThirtyTwoBlendingStatesTakeThePerCurveRoadAndMatchTheFormulas)
{
    std::vector<StateRow> rows;
    std::vector<std::string> names;
    // The names are complete before any row takes a c_str pointer; a vector that still grew could
    // move the strings and leave the rows pointing at old memory.
    for (int i = 0; i < 33; ++i)
        names.push_back("S" + std::to_string(100 + i));
    // 33 states, one past the limit of the other road, spread over three layers with weights from
    // 0.2 to 0.5; every fourth one animates Arm.
    for (int i = 0; i < 33; ++i)
        rows.push_back(StateRow{names[size_t(i)].c_str(), i % 3, 0.2f + 0.05f * float(i % 7), float(i), i % 4 == 0 ? "Arm" : ""});
    Animation& a = WithStates(rows);
    a.Sample();
    // The per-curve road leaves the active list unused.
    EXPECT_EQ(a.GetActiveStateCount(), 0);
    std::vector<float> values;
    std::vector<std::string> paths;
    // GetStates is in the component's sorted order, not in row order, so each state's value and
    // path are worked out from its name: S116 gives 16, a multiple of 4, hence Arm.
    for (const AnimationState* state : a.GetStates())
    {
        const int i = std::stoi(state->GetName().c_str() + 1) - 100;
        values.push_back(float(i));
        paths.push_back(i % 4 == 0 ? "Arm" : "");
    }
    EXPECT_NEAR(LocalPosition(*go).x, OracleX(a.GetStates(), values, paths, ""), 1e-4f);
    EXPECT_NEAR(LocalPosition(*arm).x, OracleX(a.GetStates(), values, paths, "Arm"), 1e-4f);
}

TEST_F(AnimationBlendingTest, ThirtyTwoBlendingStatesAndADisabledOneGiveTheMaskRoadsPose)
{
    std::vector<std::string> names;
    for (int i = 0; i < 33; ++i)
        names.push_back("S" + std::to_string(100 + i));
    Vector3f poses[2][2];
    // The first pass runs 32 states, the second adds a 33rd that is switched off, and the poses
    // must agree.
    for (int withDisabled = 0; withDisabled < 2; ++withDisabled)
    {
        std::vector<StateRow> rows;
        for (int i = 0; i < 32 + withDisabled; ++i)
            rows.push_back(StateRow{names[size_t(i)].c_str(), 2 - i % 3, 0.1f + 0.03f * float(i % 5), float(i), i % 5 == 0 ? "Arm" : ""});
        Animation& a = WithStates(rows);
        if (withDisabled)
        {
            // The lowest-sorting name comes last in its layer: the disabled state ends the list.
            a.GetState(names[32].c_str())->SetLayer(-1);
            a.GetState(names[32].c_str())->SetEnabled(false);
        }
        a.Sample();
        // The expected 0 means that a disabled state counts towards the limit: 32 enabled and one
        // disabled already leave the active list unused.
        EXPECT_EQ(a.GetActiveStateCount(), withDisabled ? 0 : 32);
        poses[withDisabled][0] = LocalPosition(*go);
        poses[withDisabled][1] = LocalPosition(*arm);
    }
    for (int p = 0; p < 2; ++p)
        EXPECT_NEAR(poses[0][p].x, poses[1][p].x, 1e-5f) << p;
}

TEST_F(AnimationBlendingTest, AnAdditiveWeightAboveOneCountsAsOne)
{
    go = Node("Hero");
    Animation& a = *AddAnimation(*go, {});
    a.AddClip(ConstantClip("Base", 0.0f));
    AnimationClip* lean = Clip("Lean");
    lean->GetPositionCurves()[0].curve.GetKeys()[0].value.x = 1.0f;
    lean->GetPositionCurves()[0].curve.GetKeys()[1].value.x = 3.0f;
    // The key values were changed in place, so the curve's cached data has to go before the clip
    // is told of the change.
    lean->GetPositionCurves()[0].curve.InvalidateCache();
    lean->NotifyClipModified();
    a.AddClip(lean);
    a.GetState("Base")->SetEnabled(true);
    a.GetState("Base")->SetWeight(1.0f);
    AnimationState& additive = *a.GetState("Lean");
    additive.SetBlendMode(kBlendModeAdditive);
    additive.SetWrapMode(kWrapClampForever);
    additive.SetEnabled(true);
    additive.SetWeight(2.0f);
    additive.SetTime(1.0f);
    a.Sample();
    // The second key's 3 less the first key's 1 gives 2 at weight 1; the set weight of 2 applied
    // in full would give 4.
    EXPECT_NEAR(LocalPosition(*go).x, 2.0f, 1e-5f);
}

TEST_F(AnimationBlendingTest, StatesSortByLayerThenByNameDescending)
{
    Animation& a = WithStates({{"a", 0, 1.0f, 0.0f, ""}, {"Run", 1, 1.0f, 0.0f, ""}, {"b", 2, 1.0f, 0.0f, ""}, {"Running", 1, 1.0f, 0.0f, ""},
        {"Walk", 1, 1.0f, 0.0f, ""}, {"c", 1, 1.0f, 0.0f, ""}});
    a.Sample();
    std::vector<std::string> order;
    for (const AnimationState* state : a.GetStates())
        order.push_back(state->GetName().c_str());
    // Plain character order, reversed within layer 1: lower-case c comes before the capitals, and
    // Running before its own prefix Run.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "Walk", "Running", "Run", "a"}));
}

TEST_F(AnimationBlendingTest, AMixingTransformKeepsTheStateOffTheOtherBranch)
{
    go = Node("Hero");
    arm = Node("Arm", go);
    GameObject* leg = Node("Leg", go);
    // 7 differs from the clip's 3 and from zero, so both a stray write and a reset would show.
    leg->QueryTransform()->SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    AnimationClip* both = ConstantClip("Both", 3.0f, "Arm");
    both->GetPositionCurves().push_back(both->GetPositionCurves()[0]);
    both->GetPositionCurves()[1].path = "Leg";
    both->NotifyClipModified();
    Animation& a = *AddAnimation(*go, {both});
    AnimationState& state = *a.GetState("Both");
    state.AddMixingTransform(arm->QueryTransform(), true);
    state.SetEnabled(true);
    state.SetWeight(1.0f);
    a.Sample();
    EXPECT_EQ(LocalPosition(*arm).x, 3.0f);
    EXPECT_EQ(LocalPosition(*leg).x, 7.0f);
}

TEST_F(AnimationBlendingTest, ADestroyedAnimatedTransformIsUnboundBeforeTheNextWrite)
{
    Animation& a = WithStates({{"Swing", 0, 1.0f, 4.0f, "Arm"}, {"Step", 0, 1.0f, 2.0f, ""}});
    a.Sample();
    ASSERT_EQ(a.GetBoundCurves().size(), 2u);
    DestroyGameObjectHierarchy(*arm);
    arm = nullptr;
    a.Sample();
    // The lost target is expected to stay in the list marked unbound, with no rebinding left to
    // do, while the root's curve is still written.
    EXPECT_EQ(a.GetDirtyMask() & kAnimationDirtyBindings, 0u);
    int32_t unbound = 0;
    for (const CurveTarget& target : a.GetBoundCurves())
        unbound += target.kind == kCurveTargetUnbound ? 1 : 0;
    EXPECT_EQ(unbound, 1);
    EXPECT_EQ(LocalPosition(*go).x, 2.0f);
}
}
}
