#pragma once
// The asset that holds one animation: key-framed curves (transforms by path, float and object
// properties), timed events, playback settings and, for clips the animator plays, the compiled
// ClipMuscleConstant with its binding table. The compiled form only ever comes from a stored
// clip: every edit of the curves or the sample rate drops it (NotifyClipModified).
//
// Main thread only; the clip takes no locks.
#include <cstdint>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Math/AABB.h"

struct ClipMuscleConstant;
struct CompressedAnimationCurve;
struct EventFireRequest;
class Component;

// A legacy animation state's link to the clip it plays. The state owns its node; the clip only
// unlinks nodes. The clip's list head is a node too (a ring through the head).
struct AnimationClipStateNode
{
    AnimationClipStateNode* previous = nullptr;
    AnimationClipStateNode* next = nullptr;

    bool IsLinked() const { return next != nullptr; }
    // Links this node right after `head` (a clip's list head), leaving any list it was in.
    void LinkAfter(AnimationClipStateNode& head);
    // Clears both links; an unlinked node stays unlinked.
    void Unlink();
};

// Curve counts of the compiled clip, in this order.
struct AnimationClipStats
{
    int32_t size;
    int32_t positionCurves;
    int32_t quaternionCurves;
    int32_t eulerCurves;
    int32_t scaleCurves;
    int32_t muscleCurves;
    int32_t genericCurves;
    int32_t pptrCurves;
    int32_t totalCurves;
    int32_t constantCurves;
    int32_t denseCurves;
    int32_t streamCurves;
};

template<class T> using AnimationClipVector = dynamic_array<T, 16>;

class AnimationClip final : public Motion
{
    DECLARE_OBJECT_CLASS(AnimationClip, Motion)
public:
    typedef AnimationClipVector<QuaternionCurve> QuaternionCurves;
    typedef AnimationClipVector<Vector3Curve> Vector3Curves;
    typedef AnimationClipVector<FloatCurve> FloatCurves;
    typedef AnimationClipVector<PPtrCurve> PPtrCurves;
    typedef AnimationClipVector<AnimationEvent> Events;

    AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimationClip() override;

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SetName(const char* name) override;

    float GetAverageDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    bool IsLegacy() override { return m_Legacy; }

    // Refuses rates below 0.00001 with a log message; otherwise stores it and drops the compiled
    // clip (NotifyClipModified).
    void SetSampleRate(float rate);
    float GetSampleRate() const { return m_SampleRate; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    bool IsCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

    // (start, stop) in seconds over the compiled clip, every curve and every finite event time;
    // (0, 1) when nothing gives a time. Cached until the curves, events or rate change.
    void GetRange(float& start, float& stop);
    // The stop of the range.
    float GetLength();
    // No compiled clip, or one that drives no value.
    bool IsEmpty() const;
    bool HasMuscleClip() const { return m_MuscleClip != nullptr; }
    bool HasValidMuscleClip() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0; }
    const ClipMuscleConstant* GetRuntimeAsset() const { return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr; }
    const ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip; }
    ClipMuscleConstant* GetMuscleClip() { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    const AnimationClipBindingConstant& GetBindingConstant() const { return m_ClipBindingConstant; }
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }
    void GetClipStats(AnimationClipStats& stats);
    // The clip's own instance id, the only clip it plays.
    dynamic_array<InstanceID> CollectAnimationClips() const;

    // Appends without looking for a curve of the same binding and without notification.
    void AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path);
    void AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddFloatCurve(const AnimationCurve& curve, const core::string& path, const RTTI* type, const core::string& attribute);

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    // Kept sorted by time by whoever edits them.
    Events& GetEvents() { return m_Events; }

    // Script access to one curve by (relative transform path, animated type, script instance id or
    // 0, property name). Transform properties land in one channel of the path's rotation, Euler,
    // position or scale curve; anything else is a float curve. A null curve removes; notify runs
    // NotifyClipModified after the change. Legacy clips only; refusals are logged errors.
    void SetCurve(const core::string& path, const RTTI* type, InstanceID script, const core::string& attribute,
                  const AnimationCurve* curve, bool notify);
    // Copies the addressed channel or float curve into `out`; false when there is none.
    bool GetCurve(const core::string& path, const RTTI* type, InstanceID script, const core::string& attribute,
                  AnimationCurve& out);

    // Inserts a copy before the first event of the same or a later time.
    void AddEvent(const AnimationEvent& event);
    // Replaces the events by a copy sorted by time.
    void SetEvents(const AnimationEvent* events, size_t count);
    // Hands every event that the playback crossed between the request's times to the event
    // dispatch, in crossing order, with `target` as the animator.
    void FireAnimationEvents(const EventFireRequest& request, Component* target);

    // Appends to `destination` every rotation, Euler, position, scale and float curve of `source`
    // cut to [start, end] (swapped when reversed) and moved to start at 0, each optionally closed
    // with a key one sample after the end that repeats its first key.
    static void CopyCurvesInRange(AnimationClip& source, AnimationClip& destination, bool addLoopFrame, float start, float end);
    // Replaces the destination's five curve vectors by copies of the source's.
    static void CopyAllCurves(const AnimationClip& source, AnimationClip& destination);

    // Makes rotation curves continuous and tells the attached states; the compiled clip stays.
    void EnsureQuaternionContinuity();
    // Empties every curve vector (events stay), then NotifyClipModified.
    void ClearCurves();
    // Drops the compiled clip, its pool and its bindings.
    void DiscardRuntimeData();
    // DiscardRuntimeData, "OnDidModifyMotion" to the users, range invalidated, states told.
    void NotifyClipModified();
    void InvalidateRange();

    AnimationClipStateNode& GetAttachedStates() { return m_AttachedStates; }
    ChainedBlockAllocator& GetRuntimePool() { return m_RuntimePool; }

    // Compresses every rotation curve into `out`, one record per curve; logs once per call when
    // a curve starts below time 0 (its times come back shifted).
    void CompressRotationCurves(AnimationClipVector<CompressedAnimationCurve>& out);
    // Rebuilds the rotation curves from `in`; false (with an error) when a record is damaged.
    [[nodiscard]] bool DecompressRotationCurves(const AnimationClipVector<CompressedAnimationCurve>& in);

private:
    template<class TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction> void TransferMuscleClip(TransferFunction& transfer);
    template<class TransferFunction> void UpgradeAnimatorAttributes(TransferFunction& transfer);
    // Tells the animation module, with the legacy states attached to this clip (null: it goes away).
    void TellAttachedStates(AnimationClip* clip);
    // Tells users and states after an event edit when the clip's length moved or it is legacy.
    void NotifyEventsChanged(float stopBefore);
    bool IsMuscleCurve(const FloatCurve& curve, const RTTI* animatorType) const;
    // Creates the default compiled clip in the pool when there is none; `reserve` bytes are
    // reserved first so that the whole compiled clip lies in one block.
    bool EnsureMuscleClip(uint64_t reserve);
    // A read compiled clip that the samplers could not read within its data is dropped with one
    // error: the clip then plays nothing instead of reading out of bounds.
    void DropUnsafeMuscleClip();

    ChainedBlockAllocator m_RuntimePool;
    AnimationClipStateNode m_AttachedStates;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    QuaternionCurves m_RotationCurves{kMemAnimation};
    Vector3Curves m_EulerCurves{kMemAnimation};
    Vector3Curves m_PositionCurves{kMemAnimation};
    Vector3Curves m_ScaleCurves{kMemAnimation};
    FloatCurves m_FloatCurves{kMemAnimation};
    PPtrCurves m_PPtrCurves{kMemAnimation};
    Events m_Events{kMemAnimation};
    bool m_Legacy = false;
    ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    float m_CachedStart;
    float m_CachedStop;
    AABB m_Bounds;
};
