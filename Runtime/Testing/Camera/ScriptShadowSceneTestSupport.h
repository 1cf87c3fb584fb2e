#pragma once
// What the script pipeline's shadow pixel tests and its DrawShadows benchmark share: a cull whose
// one visible light sees every given node as a shadow caster, the way a camera's cull leaves it
// for DrawShadows. The nodes belong to renderers of their own (intermediate renderers whose node
// fill copies the node), so the casters go through the same node preparation as a scene's.
#include <cstdint>
#include <vector>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Math/AABB.h"

struct CullResults;
struct SharedLightData;
struct SceneNode;
struct ShadowCullingInput;

namespace scriptshadowscene
{
class CasterCull
{
public:
    // Registers the node fill of intermediate renderers (for the life of the cull) and takes a
    // reference on the light. Each node's first material slot is acquired again at every fill.
    CasterCull(const std::vector<RenderNode>& nodes, SharedLightData& light, int32_t lightType);
    ~CasterCull();
    CasterCull(const CasterCull&) = delete;
    CasterCull& operator=(const CasterCull&) = delete;

    CullResults& Get() { return *m_Cull; }
    // The camera's shadow culling input that the cascade matrices are fitted to (copied).
    void SetShadowCullingInput(const ShadowCullingInput& input);

private:
    struct Renderers;
    Renderers* m_Renderers;
    ShadowCullingInput* m_Input = nullptr;
    CullResults* m_Cull;
};
}
