#pragma once
// The script call blocks of reflection probes (with the renderers' closest-probe query) and of
// light probe proxy volumes; the probes' wiring registers them.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct AABB;
class Transform;

void RegisterReflectionProbeBindings();
// Fills a script's List<ReflectionProbeBlendInfo> with the probes that light the bounds (the
// anchor's position, when given, choosing them), growing its array when too short.
void FillScriptReflectionProbeList(ScriptingObjectPtr list, const AABB& bounds, Transform* anchor, int32_t usage);
void RegisterLightProbeProxyVolumeBindings();
