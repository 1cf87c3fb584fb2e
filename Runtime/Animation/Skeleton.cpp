/*
 * Looks up nodes in a skeleton, checks its structure and serializes it. Nodes and identifiers are
 * parallel arrays that share m_Count, while the axes have a count of their own; nodes refer to
 * parents and axes by index, with -1 for none. Skeleton::Transfer has separate paths for writing a
 * blob, for reading and for the remaining transfers, and the reading path rejects arrays of
 * different lengths. It does not check the indices, which is the work of SkeletonIsValid.
 */
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Animation/BlobTransfer.h"

Axes::Axes()
    : m_PreQ(0.0f, 0.0f, 0.0f, 1.0f)
    , m_PostQ(0.0f, 0.0f, 0.0f, 1.0f)
    , m_Length(1.0f)
    , m_Type(kEulerType)
{
    m_Sgn = float3(1.0f, 1.0f, 1.0f);
    m_Sgn.w = 1.0f;
    m_Limit.m_Min = float3(1.0f, 1.0f, 1.0f);
    m_Limit.m_Min.w = 1.0f;
    m_Limit.m_Max = float3(-1.0f, -1.0f, -1.0f);
    m_Limit.m_Max.w = -1.0f;
}

// Searches from the front, so a repeated id gives its lowest index; an empty skeleton gives -1
// without reading the identifiers.
int32_t Skeleton::FindNodeIndex(uint32_t id) const
{
    const uint32_t* ids = m_ID.Get();
    for (uint32_t i = 0; i < m_Count; ++i)
        if (ids[i] == id)
            return int32_t(i);
    return -1;
}

bool SkeletonIsValid(const Skeleton& skeleton)
{
    if (skeleton.m_Count != 0 && (skeleton.m_Node.IsNull() || skeleton.m_ID.IsNull()))
        return false;
    if (skeleton.m_AxesCount != 0 && skeleton.m_AxesArray.IsNull())
        return false;
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        int32_t parent = nodes[i].m_ParentId;
        int32_t axes = nodes[i].m_AxesId;
        // A parent must come before its child: node 0 can have none, and node 3 may name -1 to 2.
        // This rules out cycles and lets one forward pass meet each parent before its children.
        if (parent < -1 || parent >= int32_t(i))
            return false;
        if (axes < -1 || (axes >= 0 && uint32_t(axes) >= skeleton.m_AxesCount))
            return false;
    }
    return true;
}

template<class TransferFunction>
void SkeletonNode::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ParentId);
    TRANSFER(m_AxesId);
}

template<class TransferFunction>
void AxesLimit::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_Min, kAnimationVectorNodeFlag);
    TRANSFER_WITH_FLAGS(m_Max, kAnimationVectorNodeFlag);
}

template<class TransferFunction>
void Axes::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_PreQ, kAnimationVectorNodeFlag);
    TRANSFER_WITH_FLAGS(m_PostQ, kAnimationVectorNodeFlag);
    TRANSFER_WITH_FLAGS(m_Sgn, kAnimationVectorNodeFlag);
    TRANSFER(m_Limit);
    TRANSFER(m_Length);
    TRANSFER(m_Type);
}

namespace
{
template<class T>
void DropArray(TransferBase& transfer, OffsetPtr<T>& data)
{
    // Without an allocator the pointer is cleared but nothing is freed.
    if (AnimationAllocator* allocator = blob_detail::GetAllocator(transfer))
        allocator->Deallocate(data.Get());
    data.Set(nullptr);
}
}

template<class TransferFunction>
void Skeleton::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
    {
        // The blob holds the record as it lies: one count for the nodes and the identifiers.
        transfer.Transfer(m_Count, "m_Count");
        transfer.TransferOffsetPtrArray(m_Node, m_Count, "m_Node");
        transfer.TransferOffsetPtrArray(m_ID, m_Count, "m_ID");
        transfer.Transfer(m_AxesCount, "m_AxesCount");
        transfer.TransferOffsetPtrArray(m_AxesArray, m_AxesCount, "m_AxesArray");
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        // The stream stores a count for each array; they describe one set of nodes and must agree,
        // or every later read of the shorter array would run past it.
        uint32_t nodeCount = m_Count;
        uint32_t idCount = m_Count;
        TransferBlobArray(transfer, m_Node, nodeCount, "m_Node");
        TransferBlobArray(transfer, m_ID, idCount, "m_ID");
        TransferBlobArray(transfer, m_AxesArray, m_AxesCount, "m_AxesArray");
        if (nodeCount == idCount)
        {
            m_Count = nodeCount;
            return;
        }
        ErrorStringFormat("A stored skeleton has %u nodes but %u node identifiers; the skeleton was not read.", nodeCount, idCount);
        DropArray(transfer, m_Node);
        DropArray(transfer, m_ID);
        // The count drops to 0 along with both arrays, so loops such as the one in FindNodeIndex
        // do not run over null pointers. The axes keep their array, which has its own count.
        m_Count = 0;
        blob_detail::FailRead(transfer);
    }
    else
    {
        // Both arrays go out with the same m_Count, which is what the reading path expects to
        // find.
        TransferBlobArray(transfer, m_Node, m_Count, "m_Node");
        TransferBlobArray(transfer, m_ID, m_Count, "m_ID");
        TransferBlobArray(transfer, m_AxesArray, m_AxesCount, "m_AxesArray");
    }
}

template<class TransferFunction>
void SkeletonPose::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_X, m_Count, "m_X");
}

// The Transfer templates are defined in this source file, so each type has to be instantiated here
// for code elsewhere to link against them.
INSTANTIATE_BLOB_TRANSFERS(SkeletonNode)
INSTANTIATE_BLOB_TRANSFERS(AxesLimit)
INSTANTIATE_BLOB_TRANSFERS(Axes)
INSTANTIATE_BLOB_TRANSFERS(Skeleton)
INSTANTIATE_BLOB_TRANSFERS(SkeletonPose)
