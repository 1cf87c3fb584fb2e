/*
 * Copies the enabled flag, weight and playback time of a legacy component's states to and from
 * flat records. States are matched by index alone, so both sides must hold the same states in the
 * same order. A component of another type counts as having no states and is left alone.
 */
#include "Modules/Animation/Legacy/AnimationStateSync.h"
#include <algorithm>
#include <cmath>
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Runtime/Animation/AnimationStateSyncInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

namespace
{
Animation* AsAnimation(Component& component)
{
    return component.Is<Animation>() ? static_cast<Animation*>(&component) : nullptr;
}

class StateSync final : public AnimationStateSyncInterface
{
public:
    int32_t GetStateCount(Component& component) override
    {
        Animation* animation = AsAnimation(component);
        return animation != nullptr ? animation->GetStateCount() : 0;
    }

    void GetStates(Component& component, AnimationStateRecord* records, int32_t count) override
    {
        Animation* animation = AsAnimation(component);
        if (animation == nullptr || records == nullptr)
            return;
        // The count comes from the peer's side: never more records than states.
        const int32_t n = std::min(count, animation->GetStateCount());
        for (int32_t i = 0; i < n; ++i)
        {
            const AnimationState& state = *animation->GetStateAtIndex(i);
            // Time is narrowed to float here; layer, speed and wrap mode are not carried.
            records[i] = AnimationStateRecord{uint8_t(state.IsEnabled() ? 1 : 0), state.GetWeight(), float(state.GetTime())};
        }
    }

    void SetStates(Component& component, const AnimationStateRecord* records, int32_t count) override
    {
        Animation* animation = AsAnimation(component);
        if (animation == nullptr || records == nullptr)
            return;
        // A negative count leaves the loop without a turn, and records beyond the last state are
        // ignored.
        const int32_t n = std::min(count, animation->GetStateCount());
        for (int32_t i = 0; i < n; ++i)
        {
            const AnimationStateRecord& record = records[i];
            // A record from the network whose numbers are not finite is not applied.
            if (!std::isfinite(record.weight) || !std::isfinite(record.time))
                continue;
            AnimationState& state = *animation->GetStateAtIndex(i);
            state.SetEnabled(record.enabled != 0);
            // A fade in progress is not cancelled and goes on from this weight.
            state.SetWeight(record.weight);
            // Setting the time makes the event cursor search anew from there, so events jumped
            // over are not fired.
            state.SetTime(record.time);
        }
    }
};
}

AnimationStateSyncInterface& GetAnimationStateSync()
{
    // It holds no state: one object serves every start of the module.
    static StateSync s_StateSync;
    return s_StateSync;
}
