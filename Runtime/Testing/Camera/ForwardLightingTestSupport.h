#pragma once
// What the forward lighting tests share: lights placed by a position and a direction of travel, an
// active-light list that owns them, and render nodes with bounds and a layer.
#include <vector>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/Vector3f.h"

struct CullResultsSharedData;

namespace fwdtest
{
struct LightDesc
{
    int32_t type = kLightPoint;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    // The direction the light shines (unit length).
    Vector3f direction = Vector3f(0.0f, 0.0f, 1.0f);
    float range = 10.0f;
    float spotAngle = 30.0f;
    int32_t renderMode = 0;
    bool cookie = false;
    float colour = 1.0f;
};

// A light's record with its transform set and its derived values computed; release with Release.
SharedLightData* MakeLight(const LightDesc& desc);

// Owns the records and their lights.
class LightList
{
public:
    LightList();
    ~LightList();
    LightList(const LightList&) = delete;
    LightList& operator=(const LightList&) = delete;
    // Answers the new record's index.
    uint32_t Add(const LightDesc& desc);
    ActiveLight& operator[](uint32_t i) { return lights.lights[i]; }
    ActiveLights lights;
};

// The per-object light lists of the shared data's first queue over its lights, grouped by the
// counts of `counts` (copied into the shared lights), finished when this returns.
void BuildLightLists(CullResultsSharedData& shared, const ActiveLights& counts, int32_t renderingPath = 1);

// A node at the centre with the extents, on layer 0, without lightmaps or probes.
RenderNode MakeNode(const Vector3f& centre = Vector3f(0, 0, 0), const Vector3f& extents = Vector3f(0.5f, 0.5f, 0.5f));

// A zeroed built-in block after its start values.
void ResetBuiltins(BuiltinShaderParamValues& builtins);
Vector4f BuiltinVector(const BuiltinShaderParamValues& builtins, int32_t index);
}
