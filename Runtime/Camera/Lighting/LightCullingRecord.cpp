#include "Runtime/Camera/Lighting/LightCullingRecord.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Objects/GameObject.h"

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

void FillLightCullingRecord(const Light& light, LightCullingRecord& record)
{
    const SharedLightData& data = light.GetLightData();
    const Matrix4x4f& m = data.m_LocalToWorld;
    const float radius = data.m_Type == kLightSpot ? data.m_Range * data.m_SpotInverseCosine : data.m_Range;
    record.sphere = Vector4f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3), radius);
    // Every game object answers the same scene culling mask for its whole life, so it is read
    // here; were it ever to change, its lights' records would have to be marked stale with it.
    const GameObject* go = light.GetGameObjectPtr();
    record.sceneMask = go != nullptr ? go->GetSceneCullingMask() : 0;
    record.cullingMask = data.m_CullingMask;
    // Types outside int8 are kept as one that is none of the known ones.
    record.type = data.m_Type >= -128 && data.m_Type <= 127 ? int8_t(data.m_Type) : int8_t(-128);
    // Every mask bit: the cull tests its own mask against cullingMask, which together is the
    // test against that mask.
    record.lights = IsLightRelevantForMask(data, 0xFFFFFFFFu) ? 1 : 0;
    record.shadowByte = data.m_Shadows.m_Type != 0 && data.m_Shadows.m_Strength >= 1.0f ? 1 : 0;
}
