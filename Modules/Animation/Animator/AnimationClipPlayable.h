#pragma once
// The leaf of an animation graph: plays one AnimationClip. It turns the playable's time into clip
// time, samples the clip in the evaluation passes and reports the clip's events for the time a
// frame covers. The state fields (event code, first-advance state) tell event collection whether
// the owning state was entered or left this frame.
#include "Modules/Animation/Animator/AnimationPlayable.h"

class AnimationClipPlayable : public AnimationPlayable
{
public:
    // stateEventCode bits; kNoStateEvent means no flag.
    static constexpr int32_t kStateEntered = 1;
    static constexpr int32_t kStateLeft = 2;
    static constexpr int32_t kNoStateEvent = 128;
    // firstEvalState values.
    enum FirstEvalState : int32_t { kNeverAdvanced = 0, kFirstAdvance = 1, kAdvanced = 2 };

    // A different clip replaces the current one and asks the Animator for new bindings; the same
    // clip changes nothing.
    void SetClip(AnimationClip* clip);
    AnimationClip* GetAnimationClip() override { return m_Clip; }

    void SetTime(double time) override;
    // Unless paused, remembers the time before the step and moves the entered-state flag: the
    // first step with a non-zero delta marks the state entered, so events at time 0 fire once.
    void AdvanceTime(double delta) override;
    void SetStateEventCode(uint32_t code) override { m_StateEventCode = int32_t(code); }

    void CollectAnimationClips(AnimationClipList& clips) override;
    void CollectClipPlayables(AnimationPlayableList& playables) override;

    int32_t GetStateEventCode() const { return m_StateEventCode; }
    int32_t GetFirstEvalState() const { return m_FirstEvalState; }
    float GetPreviousTime() const { return m_PreviousTime; }

    float timeScale = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    // Values the clip does not animate take the defaults (true) or keep the previous values.
    bool writeDefaultValues = true;
    bool applyFootIK = true;
    bool removeStartOffset = false;

private:
    AnimationClip* m_Clip = nullptr;
    float m_PreviousTime = 0.0f;
    int32_t m_FirstEvalState = kNeverAdvanced;
    int32_t m_StateEventCode = kNoStateEvent;
};
