#include "Runtime/Testing/Camera/ForwardLightingTestSupport.h"
#include <cmath>
#include <cstring>
#include "Runtime/Math/Matrix4x4f.h"

namespace fwdtest
{
namespace
{
// A basis whose z axis is the direction.
void SetLightMatrices(SharedLightData& light, const Vector3f& position, const Vector3f& direction)
{
    const Vector3f helper = std::fabs(direction.y) < 0.9f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
    const Vector3f x = Normalize(Cross(helper, direction));
    const Vector3f y = Cross(direction, x);
    light.m_LocalToWorld.SetPositionAndBasis(position, x, y, direction);
    Matrix4x4f inverse;
    (void)light.m_LocalToWorld.InvertAffine(inverse);
    light.m_WorldToLocal = inverse;
}
}

SharedLightData* MakeLight(const LightDesc& desc)
{
    SharedLightData* light = SharedLightData::Create(kMemRenderer);
    light->m_Type = desc.type;
    light->m_Range = desc.range;
    light->m_SpotAngle = desc.spotAngle;
    light->m_RenderMode = desc.renderMode;
    light->m_HasCookie = desc.cookie ? 1 : 0;
    light->m_Color = ColorRGBAf(desc.colour, desc.colour, desc.colour, 1.0f);
    SetLightMatrices(*light, desc.position, desc.direction);
    light->ComputeDerived();
    return light;
}

LightList::LightList() : lights(kMemRenderer) {}

LightList::~LightList()
{
    lights.Release();
}

uint32_t LightList::Add(const LightDesc& desc)
{
    ActiveLight record = ActiveLight();
    record.light = MakeLight(desc);
    record.probeOcclusionLightIndex = -1;
    record.cullingMask = 0xFFFFFFFFu;
    record.lightDataFlag = desc.cookie ? 1 : 0;
    record.renderMode = desc.renderMode;
    record.lightType = desc.type;
    record.fade = 1.0f;
    record.listSelector = kActiveLightVisible;
    lights.lights.push_back(record);
    return uint32_t(lights.lights.size() - 1);
}

RenderNode MakeNode(const Vector3f& centre, const Vector3f& extents)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.worldBounds = AABB(centre, extents);
    node.rendererData.lightmapIndex = kNoLightmap;
    node.rendererData.realtimeLightmapIndex = kNoLightmap;
    node.lightProbeCoordinates.tetrahedronIndex = -1;
    return node;
}

void ResetBuiltins(BuiltinShaderParamValues& builtins)
{
    std::memset(static_cast<void*>(&builtins), 0, sizeof(builtins));
    builtins.Init();
}

Vector4f BuiltinVector(const BuiltinShaderParamValues& builtins, int32_t index)
{
    const float* v = builtins.vectors[index];
    return Vector4f(v[0], v[1], v[2], v[3]);
}
}
