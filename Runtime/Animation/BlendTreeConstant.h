#pragma once
// The blend trees that controller states play: a flat array of nodes in which every parent comes
// before its children. An inner node weights its children by one or two parameters (or one
// parameter per child); a leaf names a clip by its index in the state machine's clip table.
// Records with kReadsThroughBlobWindow are read as array elements straight out of the plain
// reader's block (BlobReadWindow): they hold only basic values, alignment and animation arrays.
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Transfer/OffsetPtr.h"

enum BlendTreeType : uint32_t
{
    kBlendTree1d = 0,
    kBlendTreeSimpleDirectional2d = 1,
    kBlendTreeFreeformDirectional2d = 2,
    kBlendTreeFreeformCartesian2d = 3,
    kBlendTreeDirect = 4,
};

// Which evaluation a tree takes. Decided from the whole tree when it is built or read, and never
// stored: a tree made field by field takes the general walk.
enum BlendTreeShape : uint32_t
{
    kBlendTreeShapeAny = 0,
    // A 1D root whose children are nodes 1 to n in that order, every one a leaf, over strictly
    // ascending thresholds.
    kBlendTreeShapeLeafRow1d = 1,
};

constexpr uint32_t kNoBlendParameter = 0xFFFFFFFFu;
constexpr uint32_t kInnerNodeClipID = 0xFFFFFFFFu;

struct Blend1dDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    DECLARE_SERIALIZE_NO_PPTR(Blend1dDataConstant)
};

struct MotionNeighborList
{
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_NeighborArray;

    static constexpr bool kReadsThroughBlobWindow = true;
    DECLARE_SERIALIZE_NO_PPTR(MotionNeighborList)
};

// Everything that depends only on the child positions of a 2D node, computed once when the node
// is built. Pair entry i + j * n describes child i against child j.
struct Blend2dDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

    DECLARE_SERIALIZE_NO_PPTR(Blend2dDataConstant)
};

struct BlendDirectDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;

    DECLARE_SERIALIZE_NO_PPTR(BlendDirectDataConstant)
};

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlendTree1d;
    uint32_t m_BlendEventID = kNoBlendParameter;
    uint32_t m_BlendEventYID = kNoBlendParameter;
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = kInnerNodeClipID;
    // Multiplies the clip's length: the leaf plays its clip over m_Duration times that length.
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    bool IsLeaf() const { return m_ClipID != kInnerNodeClipID; }
    static constexpr bool kReadsThroughBlobWindow = true;
    DECLARE_SERIALIZE_NO_PPTR(BlendTreeNodeConstant)
};

struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    // Not transferred; it fills the space before the array reference, so records keep their size.
    BlendTreeShape m_Shape = kBlendTreeShapeAny;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    static constexpr bool kReadsThroughBlobWindow = true;
    DECLARE_SERIALIZE_NO_PPTR(BlendTreeConstant)
};
static_assert(sizeof(BlendTreeConstant) == 16, "the shape lives in the space before the array reference");
