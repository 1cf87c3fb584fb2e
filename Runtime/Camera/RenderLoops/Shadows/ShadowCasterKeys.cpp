/*
 * Packs what separates one caster draw from another into a single integer, so that one sort groups
 * draws by state first and orders them by depth last. The fields must not overlap, and the state
 * that starts a new pass must stay at bit 40 and above, where ShadowCasterPassBits looks.
 */
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterKeys.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterRecords.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

namespace
{
const uint8_t kShadowCastingTwoSided = 2;
const float kDepthKeyScale = 16383.0f;
}

uint32_t GetShadowCasterDepthKey(const Vector3f& c, const Matrix4x4f& m)
{
    const float z = m.Get(2, 0) * c.x + m.Get(2, 1) * c.y + m.Get(2, 2) * c.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * c.x + m.Get(3, 1) * c.y + m.Get(3, 2) * c.z + m.Get(3, 3);
    // A zero w with a nonzero z gives an infinity, which the clamp below turns into 0 or 1. A
    // depth of 0.5 becomes 8191.
    float depth = z / w;
    if (std::isnan(depth))
        depth = 0.0f;
    depth = std::min(std::max(depth, 0.0f), 1.0f);
    return uint32_t(depth * kDepthKeyScale);
}

uint64_t MakeShadowCasterKey(const RenderNode& node, const ShadowCasterItem& item, const Matrix4x4f& worldToClip)
{
    const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
    // Static batch pieces carry no depth and sort by first sub-mesh. Otherwise sub-mesh 3 at depth
    // key 8191 gives 3 * 65536 + 8191 = 204799.
    uint64_t key;
    if (batch.subMeshCount != 0)
        key = uint64_t(batch.firstSubMesh);
    else
        key = uint64_t(GetShadowCasterDepthKey(node.rendererData.worldBounds.m_Center, worldToClip)) | (uint64_t(uint32_t(item.subMeshIndex) & 0xFFu) << 16);
    key |= uint64_t(node.meshIndex & 0xFFFFu) << 24;
    // Instance ids step by 2; the halved id keeps neighbouring materials apart in 23 bits.
    const uint32_t material = item.material != nullptr ? uint32_t(item.material->m_OwnerInstanceID) >> 1 : 0u;
    key |= uint64_t(material & 0x7FFFFFu) << 40;
    // Bit 63 is the sign bit, so the signed comparison puts these keys first.
    if (node.GetCastShadows() == kShadowCastingTwoSided)
        key |= uint64_t(1) << 63;
    return key;
}

void SortShadowCasterKeys(ShadowCasterKey* keys, uint32_t count)
{
    // The sort is not stable: casters with equal keys may come out in either order.
    std::sort(keys, keys + count, [](const ShadowCasterKey& a, const ShadowCasterKey& b) { return a.key < b.key; });
}
