/*
 * Moves clip records between memory and a stream: one templated body per record names its fields
 * in stored order, and the transfer type decides what is done with them. The pass starts at
 * ClipMuscleConstant, follows m_Clip to the Clip and from there enters the three curve parts. Only
 * a SafeBinaryRead upgrades data of older versions, once the fields concerned have been read.
 */
#include "Runtime/Animation/ClipMuscleConstant.h"
#include <type_traits>
#include "Runtime/Animation/BlobTransfer.h"

namespace
{
// Version 2 and older had three fewer human slots before the fingers: entries 48 to 157 move up
// by three, from the top down so that nothing is overwritten before it moved; 48 to 50 keep
// their values.
const int32_t kFirstMovedIndexEntry = 48;
const int32_t kIndexEntriesInsertedAtVersion3 = 3;

// Entry 160 takes the value of 157 first and 51 takes that of 48 last. Going upwards would spread
// 48 into 51, then 54 and so on.
void MoveIndexEntriesOfVersion2(int32_t (&entries)[kClipIndexArrayCount])
{
    for (int32_t i = kClipIndexArrayCount - 1; i >= kFirstMovedIndexEntry + kIndexEntriesInsertedAtVersion3; --i)
        entries[i] = entries[i - kIndexEntriesInsertedAtVersion3];
}
}

ClipMuscleConstant::ClipMuscleConstant()
{
    m_DeltaPose.Clear();
    // 0 is a real curve index, so an unmapped slot needs -1.
    for (int32_t& entry : m_IndexArray)
        entry = -1;
}

template<class TransferFunction>
void StreamedClip::Transfer(TransferFunction& transfer)
{
    // dataSize counts words of the stream, not curves.
    TransferBlobArray(transfer, data, dataSize, "data");
    TRANSFER(curveCount);
}

template<class TransferFunction>
void DenseClip::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_FrameCount);
    TRANSFER(m_CurveCount);
    TRANSFER(m_SampleRate);
    TRANSFER(m_BeginTime);
    TransferBlobArray(transfer, m_SampleArray, m_SampleArraySize, "m_SampleArray");
}

template<class TransferFunction>
void ConstantClip::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, data, dataSize, "data");
}

template<class TransferFunction>
void Clip::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StreamedClip);
    TRANSFER(m_DenseClip);
    TRANSFER(m_ConstantClip);
    TransferBlobPointer(transfer, m_Binding, "m_Binding");
}

template<class TransferFunction>
void ValueDelta::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Start);
    TRANSFER(m_Stop);
}

template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    constexpr bool kSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
    if constexpr (!std::is_same_v<TransferFunction, BlobWrite>)
        transfer.SetVersion(3);
    TRANSFER(m_DeltaPose);
    TRANSFER(m_StartX);
    TRANSFER(m_StopX);
    TRANSFER(m_LeftFootStartX);
    TRANSFER(m_RightFootStartX);
    TRANSFER_WITH_FLAGS(m_AverageSpeed, kAnimationVectorNodeFlag);
    TransferBlobPointer(transfer, m_Clip, "m_Clip");
    TRANSFER(m_StartTime);
    TRANSFER(m_StopTime);
    TRANSFER(m_OrientationOffsetY);
    TRANSFER(m_Level);
    TRANSFER(m_CycleOffset);
    TRANSFER(m_AverageAngularSpeed);
    TransferStaticVector(transfer, m_IndexArray, "m_IndexArray");
    TransferBlobArray(transfer, m_ValueArrayDelta, m_ValueArrayDeltaCount, "m_ValueArrayDelta");
    TransferBlobArray(transfer, m_ValueArrayReferencePose, m_ValueArrayReferencePoseCount, "m_ValueArrayReferencePose");
    TRANSFER(m_Mirror);
    TRANSFER(m_LoopTime);
    TRANSFER(m_LoopBlend);
    // Must follow both reads: m_LoopBlend has to hold its stored value, and reading m_LoopTime
    // later would overwrite the result.
    if constexpr (kSafeRead)
    {
        // Version 1 had no separate loop-time switch: blending implied looping.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_LoopTime = m_LoopBlend;
    }
    TRANSFER(m_LoopBlendOrientation);
    TRANSFER(m_LoopBlendPositionY);
    TRANSFER(m_LoopBlendPositionXZ);
    TRANSFER(m_StartAtOrigin);
    TRANSFER(m_KeepOriginalOrientation);
    TRANSFER(m_KeepOriginalPositionY);
    TRANSFER(m_KeepOriginalPositionXZ);
    TRANSFER(m_HeightFromFeet);
    // Eleven one-byte flags end off a four-byte boundary; with the padding they make the 12 bytes
    // counted last in kMinStoredSize.
    AlignBlobStream(transfer);
    if constexpr (kSafeRead)
    {
        // Version 1 data passes here too, so it gets both upgrades.
        if (transfer.IsVersionSmallerOrEqual(2))
            MoveIndexEntriesOfVersion2(m_IndexArray);
    }
}

// The Transfer bodies are defined in this source file, so a record without a line here would fail
// to link where its Transfer is used elsewhere.
INSTANTIATE_BLOB_TRANSFERS(StreamedClip)
INSTANTIATE_BLOB_TRANSFERS(DenseClip)
INSTANTIATE_BLOB_TRANSFERS(ConstantClip)
INSTANTIATE_BLOB_TRANSFERS(Clip)
INSTANTIATE_BLOB_TRANSFERS(ValueDelta)
INSTANTIATE_BLOB_TRANSFERS(ClipMuscleConstant)
