#pragma once
// What the forward path draws: one object per drawn material slot of a visible render node, with
// the keys its sorts compare precomputed so that sorting never touches materials; and the draw
// records (one per pass that applies) that the opaque and transparent orders sort.
#include <cstdint>

class RenderNodeQueue;
class Shader;
class ShaderPass;

struct ForwardRenderObject
{
    Shader* shader;
    // (material sort index << 20) | low 20 bits of the node's custom-properties identity when the
    // material does not enable instancing.
    uint32_t materialKey;
    int32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMesh;
    int16_t subShaderIndex;
    int16_t materialSlot;
    // Float bits; see CalculateSortDistance.
    int32_t distanceKey;
    int32_t viewDepthKey;
    // subMesh | (static batch identifier << 16).
    uint32_t subMeshAndBatch;
    uint32_t sortingKey;
    // 0xFFFFF000 and above: in no sorting group.
    uint32_t sortingGroup;
};

// Queues up to this one are opaque.
const int32_t kLastOpaqueRenderQueue = 2500;
const uint32_t kNoSortingGroupWord = 0xFFFFF000u;

// Bits of ForwardDrawRecord::flags.
enum ForwardDrawRecordFlags : uint32_t
{
    kForwardPassIndexMask = 0xFFu,
    kForwardLightModeShift = 8,
    kForwardLightModeMask = 0xFFFFu << kForwardLightModeShift,
    kForwardFirstPass = 1u << 24,
    kForwardSeveralPasses = 1u << 25,
    kForwardNeedsScreenCopy = 1u << 26,
    kForwardLightmapped = 1u << 27,
};

struct ForwardDrawRecord
{
    ShaderPass* pass;
    int32_t objectIndex;
    uint32_t flags;
};

// What the comparisons read besides the records.
struct ForwardSortInput
{
    const ForwardRenderObject* objects;
    const RenderNodeQueue* nodes;
    // Coarse front-to-back buckets before the state criteria (opaque order, and the transparent
    // order's material criteria).
    bool depthFirst;
};

// Compares float bit patterns as floats, with every NaN after every number (and NaNs equal), so
// that the comparisons stay a strict weak order whatever a renderer's position holds.
int CompareFloatKeys(int32_t a, int32_t b);
// Float bits mapped to an unsigned order matching CompareFloatKeys: both zeros alike, NaN last.
uint32_t OrderedFloatBits(int32_t bits);

bool ForwardOpaqueLess(const ForwardSortInput& input, const ForwardDrawRecord& a, const ForwardDrawRecord& b);
bool ForwardTransparentLess(const ForwardSortInput& input, const ForwardDrawRecord& a, const ForwardDrawRecord& b);
void SortForwardOpaque(const ForwardSortInput& input, ForwardDrawRecord* records, uint32_t count);
void SortForwardTransparent(const ForwardSortInput& input, ForwardDrawRecord* records, uint32_t count);
