#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/RenderNode.h"

LightProbeHooks& GetLightProbeHooks()
{
    static LightProbeHooks s_Hooks;
    return s_Hooks;
}

void InitLightProbeContext(LightProbeContext& context)
{
    context = LightProbeContext();
    if (GetLightProbeHooks().initContext != nullptr)
        GetLightProbeHooks().initContext(context);
}

bool InterpolateLightProbeCoordinates(const LightProbeContext& context, const Vector3f& position, int32_t hint, LightProbeCoordinates& out)
{
    if (context.probeSet != nullptr && context.tetrahedronCount > 0 && GetLightProbeHooks().interpolate != nullptr)
        return GetLightProbeHooks().interpolate(context, position, hint, out);
    out.weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    out.t = 0.0f;
    out.tetrahedronIndex = -1;
    return false;
}
