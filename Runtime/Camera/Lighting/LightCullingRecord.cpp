#include "Runtime/Camera/Lighting/LightCullingRecord.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Graphics/Light/Light.h"

LightVolume MakeLightVolume(const SharedLightData& data)
{
    LightVolume volume;
    const float* e = data.m_LocalToWorld.m_Data;
    for (int32_t column = 0; column < 4; ++column)
    {
        for (int32_t row = 0; row < 3; ++row)
            volume.axes[3 * column + row] = e[4 * column + row];
    }
    volume.range = data.m_Range;
    volume.spotCotangent = data.m_SpotCotangent;
    volume.type = data.m_Type;
    return volume;
}

void FillLightCullingRecord(Light& light, LightCullingRecord& record)
{
    const SharedLightData& data = light.GetLightData();
    const Matrix4x4f& m = data.m_LocalToWorld;
    const float radius = data.m_Type == kLightSpot ? data.m_Range * data.m_SpotInverseCosine : data.m_Range;
    record.sphere = Vector4f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3), radius);
    record.light = &light;
    record.gameObject = light.GetGameObjectPtr();
    record.cullingMask = data.m_CullingMask;
    record.type = data.m_Type;
    // Every mask bit: the cull tests its own mask against cullingMask, which together is the
    // test against that mask.
    record.lights = IsLightRelevantForMask(data, 0xFFFFFFFFu) ? 1 : 0;
    record.shadowByte = data.m_Shadows.m_Type != 0 && data.m_Shadows.m_Strength >= 1.0f ? 1 : 0;
    record.volume = MakeLightVolume(data);
}
