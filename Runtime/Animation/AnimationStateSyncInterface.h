#pragma once
// How legacy networking reads and applies the playing states of a legacy Animation component
// without linking the animation module: one record per state, in the component's state order.
// The module stores its implementation in the module-interface registry while it runs. Main
// thread only.
#include <cstdint>

class Component;

struct AnimationStateRecord
{
    uint8_t enabled;
    float weight;
    float time;
};

class AnimationStateSyncInterface
{
public:
    virtual ~AnimationStateSyncInterface() = default;
    // The component's state count, its states built first.
    virtual int32_t GetStateCount(Component& animation) = 0;
    // Fills one record per state for the first `count` states.
    virtual void GetStates(Component& animation, AnimationStateRecord* records, int32_t count) = 0;
    // Applies the records to the first `count` states: enabled flag, weight without a fade, time.
    virtual void SetStates(Component& animation, const AnimationStateRecord* records, int32_t count) = 0;
};
