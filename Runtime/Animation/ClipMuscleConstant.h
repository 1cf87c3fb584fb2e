#pragma once
// The compiled form of a clip that the animator evaluates: the curve data (streamed, dense and
// constant parts with their value binding), the humanoid loop delta, the root-motion start and
// stop transforms and the loop settings. Every record lives in the clip's runtime pool and links
// to its arrays by OffsetPtr; nothing in it is freed singly.
//
// Stored under "ClipMuscleConstant", version 3. Counted arrays are "vector"s in the stream,
// fixed arrays "staticvector"s written at full capacity.
#include <cstdint>
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Transfer/OffsetPtr.h"

const int32_t kClipIndexArrayCount = 161;
// Index entries below this one are root-motion slots; a clip mapping any later one is humanoid.
const int32_t kFirstHumanIndexEntry = 14;

// Keyed curves as a word stream of frames (the layout and its sampler are in ClipSampling.h).
struct StreamedClip
{
    uint32_t dataSize = 0;
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;

    static constexpr uint64_t kMinStoredSize = 8;
    DECLARE_SERIALIZE_NO_PPTR(StreamedClip)
};

class AnimationAllocator;
template<class T> class AnimationCurveTpl;
struct Vector3f;
struct Quaternionf;

// Curves sampled at a fixed rate: m_FrameCount frames of m_CurveCount floats; sample (frame i,
// column c) at m_SampleArray[c + i * m_CurveCount], frame i standing for m_BeginTime + i / rate.
struct DenseClip
{
    // More samples than this is no clip but a damaged or hostile range.
    static constexpr uint64_t kMaxSampleCount = uint64_t(1) << 28;

    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleArraySize = 0;
    OffsetPtr<float> m_SampleArray;

    // Frames from begin to end at the rate (at least 2), all samples 0. A range or rate whose
    // frame count is not finite, or more than kMaxSampleCount samples, is refused with one error:
    // the record keeps 2 frames and no samples, as when the allocation fails. False then.
    bool Init(int32_t curveCount, AnimationAllocator& allocator, float begin, float end, float sampleRate);
    // Every frame of one column (1, 3 or 4 of them) from the curve at the frame's time, clamped.
    void SampleFloatCurve(int32_t column, AnimationCurveTpl<float>& curve);
    void SampleVectorCurve(int32_t column, AnimationCurveTpl<Vector3f>& curve);
    void SampleQuaternionCurve(int32_t column, AnimationCurveTpl<Quaternionf>& curve);

    static constexpr uint64_t kMinStoredSize = 20;
    DECLARE_SERIALIZE_NO_PPTR(DenseClip)
};

// One value per curve that never changes.
struct ConstantClip
{
    uint32_t dataSize = 0;
    OffsetPtr<float> data;

    static constexpr uint64_t kMinStoredSize = 4;
    DECLARE_SERIALIZE_NO_PPTR(ConstantClip)
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static constexpr uint64_t kMinStoredSize = 36;
    DECLARE_SERIALIZE_NO_PPTR(Clip)
};

// A curve's value at the clip's start and stop.
struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    static constexpr uint64_t kMinStoredSize = 8;
    DECLARE_SERIALIZE_NO_PPTR(ValueDelta)
};

// Fields in stored order. A new constant has a cleared delta pose, identity transforms, stop
// time 1, every index entry -1, no clip and no value arrays, and only m_StartAtOrigin and
// m_KeepOriginalPositionY set.
struct alignas(16) ClipMuscleConstant
{
    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_StopX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float3 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    int32_t m_IndexArray[kClipIndexArrayCount];
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant();

    static constexpr uint64_t kMinStoredSize = 1104 + 36 + 24 + 4 + 4 * kClipIndexArrayCount + 8 + 12;
    DECLARE_SERIALIZE_NO_PPTR(ClipMuscleConstant)
};
