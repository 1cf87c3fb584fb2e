#pragma once
// The playback state of one legacy clip inside one Animation component: time and speed, wrap
// mode, weight and fade, layer and blend mode, the transforms it is limited to, the cursor into
// the clip's events, and one curve slot per bound curve of the component. The component creates,
// owns, advances and destroys its states. A plain heap object, main thread only.
#include <cmath>
#include <cstdint>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/FNV1a.h"
#include "Runtime/Objects/ScriptingGCHandle.h"
#include "Runtime/Transfer/InstanceID.h"

class Animation;
class AnimationState;
class Transform;

enum LegacyWrapMode : int32_t
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8,
};

enum AnimationBlendMode : int32_t
{
    kBlendModeBlend = 0,
    kBlendModeAdditive = 1,
};

enum AnimationStateFlag : uint8_t
{
    kStateFading = 1 << 0,
    kStateEnabled = 1 << 1,
    kStateStopWhenFaded = 1 << 2,
    // Set on queued clones: stopping one while it plays marks it for destruction.
    kStateDestroyWhenStopped = 1 << 3,
    kStateOwnsCurveSlots = 1 << 4,
    kStateAutoFadeOutStarted = 1 << 5,
    kStateMarkedForDestruction = 1 << 6,
    kStateClipHasEvents = 1 << 7,
};

// The event cursor's state, kept in bits 1-2 of the event flags.
enum EventCursorState : uint8_t
{
    kCursorValid = 0,
    kCursorSearch = 2,
    // The last search found no event in the playing direction: nothing fires until the next one.
    kCursorNone = 4,
    // A handler set the speed to 0 on the event at the cursor.
    kCursorHalted = 6,
};

enum AnimationStateDirty : int32_t
{
    kStateDirtyBindings = 1 << 0,
    kStateDirtyLayer = 1 << 1,
};

// The weight a stopped state is sampled with once more at its final pose: just above the 0.0001
// below which a state takes no part in blending.
const float kFinalSampleWeight = 0.0001001f;

// Ping-pong over a range of positive length: forwards on even passes, backwards on odd ones.
float PingPongValue(float start, float length, float t);

// The clip time for a playback time t over the clip's range. A range of no length (a clip of one
// key) answers its start in the repeating modes instead of dividing by zero. Inline: every stop
// of a state wraps its time 0, and a cross-fade stops each state of the layer.
inline float WrapTime(float start, float end, int32_t wrapMode, float t)
{
    if (t >= start && t < end)
        return t;
    const float length = end - start;
    switch (wrapMode)
    {
    case kWrapLoop:
        if (!(length > 0.0f))
            return start;
        return start + (t - start) - std::floor((t - start) / length) * length;
    case kWrapPingPong:
        if (!(length > 0.0f))
            return start;
        return PingPongValue(start, length, t);
    case kWrapOnce:
    case kWrapClampForever:
        return t >= end ? end : start;
    default:
        return t;
    }
}

// The hash a state's name is looked up by before its bytes are compared.
inline uint32_t StateNameHash(const char* name, size_t length) { return HashFNV1a32(name, length); }

// A state's link into its clip's list of states; the clip tells its states through it.
struct AnimationStateClipLink : AnimationClipStateNode
{
    AnimationState* owner = nullptr;
};

// Installed as the clips' hook while the legacy component's class lives: a changed clip makes
// its states re-read it; a clip going away (null) is forgotten by its states.
void OnClipChangedForStates(AnimationClip* clip, AnimationClipStateNode& states);

class AnimationState
{
public:
    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool isClone, double globalTime);

    // ---- Script side -------------------------------------------------------------------------
    // The holder of the state's managed object. It is the state's first member, so the address a
    // managed state keeps is the state's own; the destructor unlinks and releases it, after which
    // the managed state reads as having no native state.
    ScriptingGCHandle& GetScriptingHandle() { return m_ScriptingHandle; }
    static AnimationState* FromScriptingHandle(void* holder) { return static_cast<AnimationState*>(holder); }

    // ---- Time, fading and events -------------------------------------------------------------
    // One step to `now`: time, wrap, the clip events passed (fired on the owner's game object),
    // then the fade. True when the state stopped in this step.
    bool UpdateTime(Animation& owner, double now);
    void FadeTo(float target, float length, bool stopWhenFaded);
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }

    // ---- Simple operations -------------------------------------------------------------------
    void SetTime(float t);
    void SetSpeed(float s);
    void SetWrapMode(int32_t mode);
    void SetEnabled(bool enabled);
    // Inline for the cross-fade, which stops every other state of the layer.
    void Stop()
    {
        if (HasFlag(kStateEnabled) && HasFlag(kStateDestroyWhenStopped))
            m_Flags |= kStateMarkedForDestruction;
        m_Flags &= uint8_t(~(kStateFading | kStateEnabled | kStateStopWhenFaded));
        m_Time = 0.0;
        m_ClipTime = WrapTime(m_RangeStart, m_RangeEnd, m_WrapMode, 0.0f);
        SetCursorState(kCursorSearch);
    }
    void SetLayer(int32_t layer)
    {
        m_Layer = layer;
        m_DirtyMask |= kStateDirtyLayer;
    }
    void SetWeight(float weight) { m_Weight = weight; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    void SetNormalizedTime(float t) { SetTime(t * GetNormalizingLength()); }
    void SetNormalizedSpeed(float s) { m_Speed = m_PlaybackSpeed = s * GetNormalizingLength(); }
    void SetPlaybackSpeed(float s) { m_PlaybackSpeed = s; }

    void AddMixingTransform(Transform* transform, bool recursive);
    void RemoveMixingTransform(Transform* transform);
    bool ShouldMixTransform(Transform* transform) const;

    void EnterFinalSample();
    void LeaveFinalSample();

    // ---- Curve slots -------------------------------------------------------------------------
    void AllocateCurveTargets(int32_t count);
    void ShareCurveTargets(const AnimationState& other);
    void FreeCurveTargets();
    // A clone keeps what it borrowed from a source about to go away in an array of its own.
    void TakeOwnCopyOfCurveTargets();
    void** GetCurveSlots() const { return m_CurveSlots; }
    int32_t GetCurveSlotCount() const { return m_CurveSlotCount; }

    // ---- Queries -----------------------------------------------------------------------------
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name)
    {
        m_Name = name;
        m_NameHash = StateNameHash(name.data(), name.size());
    }
    uint32_t GetNameHash() const { return m_NameHash; }
    const core::string& GetSourceName() const { return m_SourceName; }
    void SetSourceName(const core::string& name) { m_SourceName = name; }
    AnimationClip* GetClip() const { return m_Clip; }
    bool IsClone() const { return (m_EventFlags & 1) != 0; }
    bool IsEnabled() const { return (m_Flags & kStateEnabled) != 0; }
    bool IsFading() const { return (m_Flags & kStateFading) != 0; }
    bool HasFlag(uint8_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_Flags = on ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag); }
    uint8_t GetFlags() const { return m_Flags; }
    EventCursorState GetCursorState() const { return EventCursorState(m_EventFlags & 6); }
    int32_t GetEventCursor() const { return m_EventCursor; }
    float GetWeight() const { return m_Weight; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetClipTime() const { return m_ClipTime; }
    double GetTime() const { return m_Time; }
    int32_t GetLayer() const { return m_Layer; }
    float GetSpeed() const { return m_Speed; }
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    float GetStopTime() const { return m_StopTime; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeEnd() const { return m_RangeEnd; }
    float GetLength() const { return m_RangeEnd; }
    float GetNormalizedTime() const { return float(m_Time / GetNormalizingLength()); }
    float GetNormalizedSpeed() const { return m_Speed / GetNormalizingLength(); }
    // The length that normalised values divide by: a clip of no length counts as one second long.
    float GetNormalizingLength() const { return m_RangeEnd != 0.0f ? m_RangeEnd : 1.0f; }
    int32_t TakeDirtyMask()
    {
        const int32_t mask = m_DirtyMask;
        m_DirtyMask = 0;
        return mask;
    }
    int32_t GetDirtyMask() const { return m_DirtyMask; }
    bool HasMixingTransforms() const { return !m_MixingTransforms.empty(); }
    // It has a clip, is enabled and has a weight above 0.0001.
    bool TakesPartInPose() const { return m_Clip != nullptr && IsEnabled() && m_Weight > 0.0001f; }

private:
    friend void OnClipChangedForStates(AnimationClip* clip, AnimationClipStateNode& states);

    void ReleaseScriptingObject();
    void SetCursorState(EventCursorState state) { m_EventFlags = uint8_t((m_EventFlags & ~6) | state); }
    void ReadClipRange();
    void UpdateStopTimeFor(float speed);
    // Advances time and clip time by d, firing the events passed.
    void AdvanceTime(Animation& owner, float d);
    bool FireEvents(bool forward, Animation& owner, bool reverse, float bound, float a, double b);
    bool FadeStep(bool force, float dt);
    bool UpdateFading(float dt);
    // The pass of a ping-pong playback a time lies in; 0 for a range of no length.
    double PingPongPass(double time) const;

    struct MixingTransform
    {
        InstanceID transform;
        bool recursive;
    };

    ScriptingGCHandle m_ScriptingHandle;
    void** m_CurveSlots = nullptr;
    int32_t m_CurveSlotCount = 0;
    float m_Weight = 0.0f;
    float m_ClipTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_PlaybackSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_TargetWeight = 0.0f;
    uint8_t m_Flags = 0;
    uint8_t m_EventFlags = 0;
    int32_t m_EventCursor = -1;
    int32_t m_DirtyMask = 0;
    int32_t m_WrapMode = kWrapDefault;
    int32_t m_BlendMode = kBlendModeBlend;
    float m_FadeSpeed = 0.0f;
    float m_SavedClipTime = 0.0f;
    float m_SavedWeight = 0.0f;
    float m_RangeStart = 0.0f;
    float m_RangeEnd = 0.0f;
    AnimationClip* m_Clip = nullptr;
    AnimationStateClipLink m_ClipLink;
    core::string m_Name;
    uint32_t m_NameHash = StateNameHash("", 0);
    core::string m_SourceName;
    // Ascending by instance id.
    dynamic_array<MixingTransform> m_MixingTransforms{kMemAnimation};
};
