/*
 * Keeps one animation's curves and its compiled form in step, and answers questions about range,
 * speed and content. NotifyClipModified is the hub for edits: it drops the compiled data, messages
 * the users, forgets the cached range and tells the legacy states linked in a ring through
 * m_AttachedStates. GetRange then refills the cache on the next request. The compiled clip lives
 * in m_RuntimePool, so clearing m_MuscleClip and releasing the pool go together. The Add methods
 * just append, which leaves the notification to their caller.
 */
#include "Runtime/Animation/AnimationClip.h"
#include <cmath>
#include <limits>
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Animation/CurveTangents.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

namespace
{
// The pair (+infinity, -infinity) stands for an empty range: the first widening replaces both
// ends. The range cache uses the same pair for "not computed".
const float kInfinity = std::numeric_limits<float>::infinity();
// Keeps 1 / m_SampleRate finite in GetRange: at this limit one frame lasts about 100000 seconds.
const float kSmallestSampleRate = 0.00001f;
const size_t kRuntimePoolBlockSize = 4096;

void Widen(float& start, float& stop, float first, float last)
{
    // fmin and fmax return the other operand when one is NaN, so a NaN time leaves the range as it
    // was.
    start = std::fmin(start, first);
    stop = std::fmax(stop, last);
}

template<class Curves>
void WidenByCurves(float& start, float& stop, Curves& curves)
{
    for (auto& record : curves)
    {
        float first, last;
        record.curve.GetRange(first, last);
        // A curve whose range comes back reversed or NaN adds nothing.
        if (first <= last)
            Widen(start, stop, first, last);
    }
}

// Without the animation module there is no Animator, and no curve is a muscle curve.
const RTTI* GetAnimatorType()
{
    return GetAnimationModule().GetAnimatorType();
}
}

void AnimationClipStateNode::LinkAfter(AnimationClipStateNode& head)
{
    // A node sits in one ring at a time, so it leaves its old neighbours before it gets new ones.
    Unlink();
    previous = &head;
    next = head.next;
    // head.next must still name the old first node here; overwriting it first would lose the rest
    // of the ring.
    head.next->previous = this;
    head.next = this;
}

void AnimationClipStateNode::Unlink()
{
    // Links are set and cleared in pairs, so testing next also covers previous. In a ring both
    // neighbours exist, if need be both being the head, and no end case is needed.
    if (next != nullptr)
    {
        previous->next = next;
        next->previous = previous;
    }
    previous = next = nullptr;
}

AnimationClip::AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_RuntimePool(label, kRuntimePoolBlockSize)
{
    // An empty ring is a head that points at itself. LinkAfter and the unlink loops rely on this
    // and never test the head for null. It also ties the ring to this object's address.
    m_AttachedStates.previous = m_AttachedStates.next = &m_AttachedStates;
    // m_CachedStart and m_CachedStop have no initializer in the class; this gives them their first
    // values.
    InvalidateRange();
}

AnimationClip::~AnimationClip()
{
    DiscardRuntimeData();
    // States still linked would keep pointers into this clip.
    while (m_AttachedStates.next != &m_AttachedStates)
        m_AttachedStates.next->Unlink();
}

void AnimationClip::InitializeClass()
{
    // Data stored under the first name may be read into the member that now carries the second
    // name.
    RegisterAllowNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterAllowNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void AnimationClip::TellAttachedStates(AnimationClip* clip)
{
    GetAnimationModule().OnClipChanged(clip, m_AttachedStates);
}

void AnimationClip::MainThreadCleanup()
{
    // The module receives the ring itself, so this must come before the loop that empties it.
    TellAttachedStates(nullptr);
    // Unlink moves head.next on to the following node, so the loop ends when the head points at
    // itself again.
    while (m_AttachedStates.next != &m_AttachedStates)
        m_AttachedStates.next->Unlink();
    NotifyUsers(kOnDidDeleteMotion);
    Super::MainThreadCleanup();
}

void AnimationClip::AwakeFromLoad(AwakeFromLoadMode)
{
    NotifyUsers(kOnDidModifyMotion);
    // Loading may have replaced curves and events. The cached range goes before the states are
    // told, so a state that asks for the length gets a fresh one. Unlike NotifyClipModified, this
    // keeps the compiled clip that was just loaded.
    InvalidateRange();
    TellAttachedStates(this);
}

void AnimationClip::SetName(const char* name)
{
    // A copy is needed because GetName returns the new name after the base call. Setting the same
    // name again then sends no message.
    core::string old(GetName());
    Super::SetName(name);
    if (old != GetName())
        NotifyUsers(kOnDidModifyMotion);
}

float AnimationClip::GetAverageDuration()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float3& v = m_MuscleClip->m_AverageSpeed;
    return Vector3f(v.x, v.y, v.z);
}

// Scales the linear speed by 1 + (angular / 2)^2, so a turning motion counts as faster than a
// straight one. A speed of 2 with an angular speed of 1 gives 2 * 1.25 = 2.5. The sums run in
// double and are rounded once at the end. Without a compiled clip the result is 0.
float AnimationClip::GetApparentSpeed()
{
    const Vector3f v = GetAverageSpeed();
    const double speed = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    const double halfAngular = double(GetAverageAngularSpeed()) * 0.5;
    return float(speed * (1.0 + halfAngular * halfAngular));
}

bool AnimationClip::IsMuscleCurve(const FloatCurve& curve, const RTTI* animatorType) const
{
    if (!IsCurveOfClass(curve, animatorType))
        return false;
    // Muscles are recognised by name: the CRC of the attribute is looked up in the animation set
    // slots, and slots below kFirstHumanIndexEntry are not human ones.
    const uint32_t crc = CRC32End(CRC32Update(CRC32Begin(), curve.attribute.c_str(), curve.attribute.size()));
    return FindAnimationSetSlot(crc) >= kFirstHumanIndexEntry;
}

bool AnimationClip::IsHumanMotion()
{
    // A compiled clip decides alone, by whether a human slot has an index other than -1. The float
    // curves are searched only when there is none.
    if (m_MuscleClip != nullptr)
    {
        for (int32_t i = kFirstHumanIndexEntry; i < kClipIndexArrayCount; ++i)
            if (m_MuscleClip->m_IndexArray[i] != -1)
                return true;
        return false;
    }
    const RTTI* animatorType = GetAnimatorType();
    for (const FloatCurve& curve : m_FloatCurves)
        if (IsMuscleCurve(curve, animatorType))
            return true;
    return false;
}

bool AnimationClip::IsLooping()
{
    // The answer comes from the compiled clip alone; m_WrapMode has no part in it, so a clip
    // without compiled data reports false.
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

void AnimationClip::SetSampleRate(float rate)
{
    // Written as a negated >= so that NaN, which fails every comparison, is refused as well.
    if (!(rate >= kSmallestSampleRate))
    {
        LogMessage("Framerate of 0 or less is not allowed", 0, __FILE__, __LINE__, kLogLog, GetInstanceID());
        return;
    }
    m_SampleRate = rate;
    // The rate also moves the range, because the last key of a reference curve lasts 1 / rate
    // seconds.
    NotifyClipModified();
}

void AnimationClip::InvalidateRange()
{
    m_CachedStart = kInfinity;
    m_CachedStop = -kInfinity;
}

void AnimationClip::GetRange(float& start, float& stop)
{
    // Still holding the empty pair means nothing is cached. The fallback of (0, 1) below differs
    // from that pair, so a clip without times is cached too.
    if (!(m_CachedStart == kInfinity && m_CachedStop == -kInfinity))
    {
        start = m_CachedStart;
        stop = m_CachedStop;
        return;
    }
    start = kInfinity;
    stop = -kInfinity;
    // A legacy clip plays its curves, so the compiled times count only for the others.
    if (!m_Legacy && m_MuscleClip != nullptr)
    {
        start = m_MuscleClip->m_StartTime;
        stop = m_MuscleClip->m_StopTime;
    }
    WidenByCurves(start, stop, m_RotationCurves);
    WidenByCurves(start, stop, m_EulerCurves);
    WidenByCurves(start, stop, m_PositionCurves);
    WidenByCurves(start, stop, m_ScaleCurves);
    WidenByCurves(start, stop, m_FloatCurves);
    // The last object of a reference curve stays for one frame.
    for (const PPtrCurve& record : m_PPtrCurves)
        if (!record.curve.empty())
            Widen(start, stop, record.curve.front().time, record.curve.back().time + 1.0f / m_SampleRate);
    // Events are kept sorted by time, so the first and last give the extremes; an infinite or NaN
    // time at either end is passed over.
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.front().time))
            start = std::fmin(start, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            stop = std::fmax(stop, m_Events.back().time);
    }
    if (start == kInfinity && stop == -kInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedStart = start;
    m_CachedStop = stop;
}

float AnimationClip::GetLength()
{
    float start, stop;
    GetRange(start, stop);
    // This is the stop time and not stop minus start: a clip with keys from 1 to 3 seconds has
    // length 3.
    return stop;
}

bool AnimationClip::IsEmpty() const
{
    return m_MuscleClip == nullptr || m_MuscleClip->m_ValueArrayDeltaCount == 0;
}

void AnimationClip::GetClipStats(AnimationClipStats& stats)
{
    stats = AnimationClipStats{};
    stats.size = int32_t(m_MuscleClipSize);
    // The size is already stored at this point; all other counts stay 0.
    if (m_MuscleClip == nullptr || m_MuscleClipSize == 0)
        return;
    const RTTI* animatorType = GetAnimatorType();
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        // A transform binding counts once in its own field but by its channels in totalCurves. One
        // position, one rotation and one float binding give 3 + 4 + 1 = 8.
        if (FindTypeByPersistentID(binding.typeID) == Transform::GetTypeStatic())
        {
            switch (binding.attribute)
            {
                case kBindTransformPosition: stats.positionCurves++; stats.totalCurves += 3; break;
                case kBindTransformRotation: stats.quaternionCurves++; stats.totalCurves += 4; break;
                case kBindTransformScale: stats.scaleCurves++; stats.totalCurves += 3; break;
                case kBindTransformEuler: stats.eulerCurves++; stats.totalCurves += 3; break;
                default: break;
            }
            continue;
        }
        // Object references are sorted out first, so a reference binding on the animator is not
        // taken for a muscle.
        if (binding.isPPtrCurve)
            stats.pptrCurves++;
        else if (animatorType != nullptr && binding.typeID == animatorType->persistentTypeID && binding.customType == kBindMuscleCustomType)
            stats.muscleCurves++;
        else
            stats.genericCurves++;
        stats.totalCurves++;
    }
    if (const Clip* clip = m_MuscleClip->m_Clip.Get())
    {
        stats.constantCurves = int32_t(clip->m_ConstantClip.dataSize);
        stats.denseCurves = int32_t(clip->m_DenseClip.m_CurveCount);
        stats.streamCurves = int32_t(clip->m_StreamedClip.curveCount);
    }
}

dynamic_array<InstanceID> AnimationClip::CollectAnimationClips() const
{
    dynamic_array<InstanceID> clips(kMemDynamicArray);
    clips.push_back(GetInstanceID());
    return clips;
}

void AnimationClip::AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path)
{
    QuaternionCurve& record = m_RotationCurves.emplace_back();
    record.curve = curve;
    record.path = path;
}

namespace
{
void AddVector3Curve(AnimationClip::Vector3Curves& curves, const AnimationCurveVec3& curve, const core::string& path)
{
    Vector3Curve& record = curves.emplace_back();
    record.curve = curve;
    record.path = path;
}
}

void AnimationClip::AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path) { AddVector3Curve(m_EulerCurves, curve, path); }
void AnimationClip::AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path) { AddVector3Curve(m_PositionCurves, curve, path); }
void AnimationClip::AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path) { AddVector3Curve(m_ScaleCurves, curve, path); }

void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const core::string& path, const RTTI* type, const core::string& attribute)
{
    // The script reference keeps its default here, while SetCurve fills it in.
    FloatCurve& record = m_FloatCurves.emplace_back();
    record.curve = curve;
    record.path = path;
    record.classID = type;
    record.attribute = attribute;
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& record : m_RotationCurves)
        ::EnsureQuaternionContinuity(record.curve);
    TellAttachedStates(this);
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    NotifyClipModified();
}

void AnimationClip::DiscardRuntimeData()
{
    // The compiled clip was allocated from the pool, so the pointer must not outlive the release
    // below. The bindings describe that clip's values and go with it.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_RuntimePool.Release();
    m_ClipBindingConstant.genericBindings.clear_dealloc();
    m_ClipBindingConstant.pptrCurveMapping.clear_dealloc();
}

void AnimationClip::NotifyClipModified()
{
    // Runs before the message so that a user reacting to it no longer finds the outdated compiled
    // clip.
    DiscardRuntimeData();
    NotifyUsers(kOnDidModifyMotion);
    InvalidateRange();
    TellAttachedStates(this);
}

bool AnimationClip::EnsureMuscleClip(uint64_t reserve)
{
    // With a clip already present, `reserve` is ignored.
    if (m_MuscleClip != nullptr)
        return true;
    m_RuntimePool.Reserve(size_t(reserve));
    // m_MuscleClipSize stays as it is, so while it is 0 GetRuntimeAsset keeps returning null even
    // though the clip exists.
    m_MuscleClip = AnimationNew<ClipMuscleConstant>(m_RuntimePool);
    return m_MuscleClip != nullptr;
}

void AnimationClip::DropUnsafeMuscleClip()
{
    core::string problem;
    if (m_MuscleClip == nullptr || ClipMuscleConstantIsValid(*m_MuscleClip, &problem))
        return;
    ErrorStringObjectFormat(GetInstanceID(), "Animation clip '%s' is damaged: %s. It has no muscle clip.", GetName(), problem.c_str());
    // From here the clip counts as empty, and GetRange falls back on curves and events. The
    // binding table is left alone, unlike in DiscardRuntimeData.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_RuntimePool.Release();
}

void AnimationClip::CompressRotationCurves(AnimationClipVector<CompressedAnimationCurve>& out)
{
    out.resize(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& record = m_RotationCurves[i];
        CompressQuatCurve(out[i], record.curve, record.path);
        // Looks at the first key of each curve and tolerates rounding: -0.000005 passes, -0.001 is
        // reported. The curve is compressed either way.
        if (!reported && record.curve.GetKeyCount() > 0 && record.curve.GetKey(0).time < -0.00001f)
        {
            reported = true;
            LogFormatted(kLogLog, __FILE__, __LINE__, GetInstanceID(),
                "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative time keys are not supported in compressed animation clips!",
                GetName());
        }
    }
}

bool AnimationClip::DecompressRotationCurves(const AnimationClipVector<CompressedAnimationCurve>& in)
{
    m_RotationCurves.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (!DecompressQuatCurve(in[i], m_RotationCurves[i].curve, m_RotationCurves[i].path))
        {
            // One damaged record discards the whole set, so the clip never keeps half of its
            // rotations.
            m_RotationCurves.clear();
            return false;
        }
    }
    return true;
}

IMPLEMENT_OBJECT_CLASS(AnimationClip, {.persistentTypeID = 74, .callbacks = {.initialize = &AnimationClip::InitializeClass}})
