// Clips made of a time range of another clip: every curve cut to the range, moved to start at 0
// and, for looping playback, closed with a key that repeats its first one.
#include "Runtime/Animation/AnimationClip.h"
#include <type_traits>
#include <utility>
#include "Runtime/Animation/CurveRange.h"
#include "Runtime/Animation/CurveTangents.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// The public wrap mode that clamps at both ends.
const int kClampWrapMode = 1;

struct RangeCopy
{
    float start;
    float end;
    bool addLoopKey;
    // One sample after the end of the range, counted from its start.
    float loopKeyTime;
};

// The record's fields other than its curve.
void CopyBinding(const QuaternionCurve& source, QuaternionCurve& out) { out.path = source.path; }
void CopyBinding(const Vector3Curve& source, Vector3Curve& out) { out.path = source.path; }
void CopyBinding(const FloatCurve& source, FloatCurve& out)
{
    out.path = source.path;
    out.attribute = source.attribute;
    out.classID = source.classID;
    out.script = source.script;
}

// Cuts one record's curve into `out`; false when nothing of it lies in the range.
template<class Record>
bool CopyRecordInRange(const Record& source, Record& out, const RangeCopy& copy)
{
    if (!ExtractRange(source.curve, out.curve, copy.start, copy.end))
        return false;
    CopyBinding(source, out);
    out.curve.SetRotationOrder(source.curve.GetRotationOrder());
    out.curve.SetPreInfinity(kClampWrapMode);
    out.curve.SetPostInfinity(kClampWrapMode);
    if (copy.addLoopKey)
    {
        AddLoopKey(out.curve, copy.loopKeyTime);
        // The repeated first rotation goes on the side of the key before it, so the last
        // segment turns the short way.
        if constexpr (std::is_same_v<Record, QuaternionCurve>)
            AlignAndSmoothLastKey(out.curve);
    }
    return true;
}

// Collected apart before appending: the source and destination may be one clip.
template<class Records>
void CopyRecordsInRange(const Records& source, Records& destination, const RangeCopy& copy)
{
    Records copies(kMemAnimation);
    for (const auto& record : source)
    {
        typename Records::value_type out;
        if (CopyRecordInRange(record, out, copy))
            copies.push_back(std::move(out));
    }
    for (auto& record : copies)
        destination.push_back(std::move(record));
}
}

void AnimationClip::CopyCurvesInRange(AnimationClip& source, AnimationClip& destination, bool addLoopFrame, float start, float end)
{
    if (start > end)
        std::swap(start, end);
    const float rate = source.m_SampleRate;
    RangeCopy copy{start, end, addLoopFrame, 0.0f};
    if (addLoopFrame)
    {
        // One sample after the end: without a positive rate that time is infinite or meaningless.
        if (rate > 0.0f)
            copy.loopKeyTime = end - start + 1.0f / rate;
        else
        {
            copy.addLoopKey = false;
            LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, source.GetInstanceID(),
                         "Animation clip '%s' has a sample rate of %g: its range is copied without a loop frame.", source.GetName(), double(rate));
        }
    }
    CopyRecordsInRange(source.m_RotationCurves, destination.m_RotationCurves, copy);
    CopyRecordsInRange(source.m_EulerCurves, destination.m_EulerCurves, copy);
    CopyRecordsInRange(source.m_PositionCurves, destination.m_PositionCurves, copy);
    CopyRecordsInRange(source.m_ScaleCurves, destination.m_ScaleCurves, copy);
    CopyRecordsInRange(source.m_FloatCurves, destination.m_FloatCurves, copy);
}

void AnimationClip::CopyAllCurves(const AnimationClip& source, AnimationClip& destination)
{
    if (&source == &destination)
        return;
    destination.m_RotationCurves = source.m_RotationCurves;
    destination.m_EulerCurves = source.m_EulerCurves;
    destination.m_PositionCurves = source.m_PositionCurves;
    destination.m_ScaleCurves = source.m_ScaleCurves;
    destination.m_FloatCurves = source.m_FloatCurves;
}
