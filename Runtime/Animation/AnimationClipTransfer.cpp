// The stored form of an AnimationClip (version 6), for every transfer kind, with the upgrades of
// older stored versions in the type-tree-driven read.
#include "Runtime/Animation/AnimationClip.h"
#include <cstring>
#include <optional>
#include <type_traits>
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// The rotation curves of a compressed clip are written as compressed records alone; a writer
// that sets this flag leaves the compressed records out too.
const TransferInstructionFlags kSkipCompressedRotationCurves = kDontReadObjectsFromDiskBeforeWriting;
const TransferMetaFlags kCurveArrayFlags = TransferMetaFlags(kHideInEditorMask | kAlignBytesFlag);

template<class TransferFunction>
constexpr bool kReadsBinary = std::is_same_v<TransferFunction, StreamedBinaryRead> || std::is_same_v<TransferFunction, SafeBinaryRead>;

// Root-motion curves of the animator were renamed after version 4.
struct AttributeRename
{
    const char* stored;
    const char* current;
};
const AttributeRename kVersion4AnimatorAttributes[] = {
    {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"},
    {"MotionQ.x", "RootQ.x"}, {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
};
// Before version 6 a clip said how it is played by an animation type; 1 meant legacy.
const int32_t kLegacyAnimationType = 1;

template<class TransferFunction>
void FailObjectRead(TransferFunction& transfer)
{
    if constexpr (kReadsBinary<TransferFunction>)
        blob_detail::FailRead(transfer);
}

// Bytes of the object still ahead of the reader (the whole object for the type-tree-driven read,
// whose position the stored tree decides).
template<class TransferFunction>
uint64_t RemainingObjectBytes(TransferFunction& transfer)
{
    CachedReader& reader = transfer.GetCachedReader();
    uint64_t from = reader.GetRangeStart();
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead>)
        from = reader.GetAbsolutePosition();
    return reader.GetRangeEnd() > from ? reader.GetRangeEnd() - from : 0;
}
}

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool skipCompressed = m_Compressed && transfer.HasFlag(kSkipCompressedRotationCurves);
    AnimationClipVector<CompressedAnimationCurve> compressed(kMemAnimation);
    if constexpr (TransferFunction::kIsReading)
    {
        if (m_Compressed)
        {
            QuaternionCurves dropped(kMemAnimation);
            transfer.Transfer(dropped, "m_RotationCurves", kCurveArrayFlags);
            if (skipCompressed)
                return;
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveArrayFlags);
            bool stored = true;
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
                stored = transfer.DidReadLastProperty();
            if constexpr (kReadsBinary<TransferFunction>)
                stored = stored && !transfer.HasReadError();
            if (stored && !DecompressRotationCurves(compressed))
                FailObjectRead(transfer);
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kCurveArrayFlags);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveArrayFlags);
        }
    }
    else
    {
        if (m_Compressed)
        {
            QuaternionCurves empty(kMemAnimation);
            transfer.Transfer(empty, "m_RotationCurves", kCurveArrayFlags);
            if (skipCompressed)
                return;
            if constexpr (std::is_same_v<TransferFunction, StreamedBinaryWrite>)
                CompressRotationCurves(compressed);
        }
        else
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kCurveArrayFlags);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveArrayFlags);
    }
}

template<class TransferFunction>
void AnimationClip::UpgradeAnimatorAttributes(TransferFunction& transfer)
{
    if (!transfer.IsVersionSmallerOrEqual(4) || IsHumanMotion())
        return;
    const RTTI* animatorType = GetAnimationModule().GetAnimatorType();
    for (FloatCurve& curve : m_FloatCurves)
    {
        if (!IsCurveOfClass(curve, animatorType))
            continue;
        for (const AttributeRename& rename : kVersion4AnimatorAttributes)
        {
            if (curve.attribute == rename.stored)
            {
                curve.attribute = rename.current;
                break;
            }
        }
    }
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    TRANSFER(m_MuscleClipSize);
    if constexpr (std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>)
    {
        // The tree does not depend on the clip's data.
        ClipMuscleConstant description;
        transfer.Transfer(description, "m_MuscleClip");
    }
    else if constexpr (kReadsBinary<TransferFunction> || std::is_same_v<TransferFunction, StreamedBinaryWrite>)
    {
        uint64_t reserve = m_MuscleClipSize;
        if constexpr (TransferFunction::kIsReading)
        {
            // The stored size only sizes one block up front; a size far beyond the object's own
            // bytes cannot describe it and must not drive an allocation.
            const uint64_t remaining = RemainingObjectBytes(transfer);
            if (transfer.HasReadError())
                return;
            if (m_MuscleClip == nullptr && reserve > 2 * remaining)
            {
                ErrorStringObjectFormat(GetInstanceID(), "Animation clip '%s' is damaged: its muscle clip size %u exceeds the %llu bytes left in its data.",
                    GetName(), m_MuscleClipSize, (unsigned long long)remaining);
                m_MuscleClipSize = 0;
                FailObjectRead(transfer);
                return;
            }
        }
        if (!EnsureMuscleClip(reserve))
        {
            FailObjectRead(transfer);
            return;
        }
        void* previousAllocator = transfer.GetUserData();
        transfer.SetUserData(static_cast<AnimationAllocator*>(&m_RuntimePool));
        if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead>)
        {
            // Clip writers always store the fixed arrays at capacity: more is damage.
            const bool refused = transfer.RefusesOverfullFixedArrays();
            transfer.SetRefuseOverfullFixedArrays(true);
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
            transfer.SetRefuseOverfullFixedArrays(refused);
        }
        else
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        transfer.SetUserData(previousAllocator);
        if constexpr (TransferFunction::kIsReading)
        {
            if (!transfer.HasReadError())
                DropUnsafeMuscleClip();
        }
    }
    // Reference remapping: the constant holds no references. The text forms leave it out.
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    constexpr bool kSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
    // The class ids of the clip's curves make a bounded number of placeholder types.
    std::optional<UnknownClassIdScope> unknownClasses;
    if constexpr (TransferFunction::kIsReading)
        unknownClasses.emplace();
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    TRANSFER(m_Legacy);
    TRANSFER_WITH_FLAGS(m_Compressed, kNotEditableMask);
    TRANSFER_WITH_FLAGS(m_UseHighQualityCurve, TransferMetaFlags(kNotEditableMask | kAlignBytesFlag));
    TransferRotationCurves(transfer);
    TRANSFER_WITH_FLAGS(m_EulerCurves, kCurveArrayFlags);
    TRANSFER_WITH_FLAGS(m_PositionCurves, kCurveArrayFlags);
    TRANSFER_WITH_FLAGS(m_ScaleCurves, kCurveArrayFlags);
    TRANSFER_WITH_FLAGS(m_FloatCurves, kCurveArrayFlags);
    TRANSFER_WITH_FLAGS(m_PPtrCurves, kCurveArrayFlags);
    TRANSFER(m_SampleRate);
    TRANSFER(m_WrapMode);
    TRANSFER(m_Bounds);
    if constexpr (kSafeRead)
    {
        UpgradeAnimatorAttributes(transfer);
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            int32_t animationType = kLegacyAnimationType;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == kLegacyAnimationType;
        }
    }
    TransferMuscleClip(transfer);
    TRANSFER(m_ClipBindingConstant);
    TRANSFER_WITH_FLAGS(m_Events, kCurveArrayFlags);
    if constexpr (TransferFunction::kIsReading)
        InvalidateRange();
}

IMPLEMENT_TRANSFERS(AnimationClip)
