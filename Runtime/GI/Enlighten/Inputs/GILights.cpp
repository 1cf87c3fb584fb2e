/*
 * Translates engine lights into kit records and queues them as commands that set the light when
 * they run. SendLightToGI picks the record type, a FillGILightRecord overload fills it, and the
 * command stores a copy. On execution ToKitLight turns that copy into the kit's input light. The
 * record holds only a plain pointer to the falloff data, so the command also keeps a reference to
 * the shared falloff table.
 */
#include "Runtime/GI/Enlighten/Inputs/GILights.h"
#include <cmath>
#include <cstring>
#include "External/GIKit/EnlightenUpdateManager.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/LightFalloffTable.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/GI/Enlighten/GIGuid.h"

namespace
{
// With no record the light's own falloff defaults stay in place. The size check guards the raw
// copy against a change in either layout.
void CopyFalloff(const FalloffKitRecord* record, Enlighten::InputLight& light)
{
    if (record == nullptr)
        return;
    static_assert(sizeof(FalloffKitRecord) == sizeof(light.falloff.values), "16 entries");
    memcpy(light.falloff.values, record, sizeof(light.falloff.values));
    // The two leading words are integer zeros, which read as 0.0.
    light.hasFalloff = true;
}

void Copy3(float* to, const float* from)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// The stand-in kit solves spot lights as point lights of the same range.
template<class Record>
Enlighten::InputLight ToKitPointLight(const Record& record)
{
    Enlighten::InputLight light;
    light.type = Enlighten::kLightPoint;
    Copy3(light.position, record.position);
    Copy3(light.colour, record.colour);
    light.range = record.range;
    CopyFalloff(record.falloff, light);
    return light;
}

Enlighten::InputLight ToKitLight(const GIPointLightRecord& record)
{
    return ToKitPointLight(record);
}

Enlighten::InputLight ToKitLight(const GISpotLightRecord& record)
{
    // The type stays point, as set by the shared helper; the direction is added, but the two cone
    // angles are not carried over.
    Enlighten::InputLight light = ToKitPointLight(record);
    Copy3(light.direction, record.direction);
    return light;
}

// Position, range and falloff keep their defaults, as a directional record supplies none of them.
Enlighten::InputLight ToKitLight(const GIDirectionalLightRecord& record)
{
    Enlighten::InputLight light;
    light.type = Enlighten::kLightDirectional;
    Copy3(light.direction, record.direction);
    Copy3(light.colour, record.colour);
    return light;
}

// Has to run before any other field is written, since it zeroes the whole record. Fields that a
// fill function does not set therefore read as 0.
template<class Record>
void SetHeader(Record& record, int32_t type)
{
    memset(static_cast<void*>(&record), 0, sizeof(record));
    record.type = type;
}

// The fourth component is 1 for a position and 0 for a direction, as usual for homogeneous
// coordinates.
void WorldPosition(const SharedLightData& light, float out[4])
{
    const Matrix4x4f& m = light.m_LocalToWorld;
    out[0] = m.Get(0, 3);
    out[1] = m.Get(1, 3);
    out[2] = m.Get(2, 3);
    out[3] = 1.0f;
}

void WorldForward(const SharedLightData& light, float out[4])
{
    const Matrix4x4f& m = light.m_LocalToWorld;
    float x = m.Get(0, 2), y = m.Get(1, 2), z = m.Get(2, 2);
    const float length = std::sqrt(x * x + y * y + z * z);
    // Removes any scale in the matrix, so (0, 0, 2) becomes (0, 0, 1). A zero axis stays zero
    // instead of being divided by its length.
    if (length > 0.0f)
    {
        x /= length;
        y /= length;
        z /= length;
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = 0.0f;
}

template<class Command, class Record>
void Deliver(Enlighten::MultithreadCpuUpdateManager& manager, const Hash128& id, const Record& record, SharedFalloffTable* falloff)
{
    manager.EnqueueCommand<Command>(&manager, id, record, falloff);
}
}

template<class Record>
GILightCommand<Record>::GILightCommand(Enlighten::MultithreadCpuUpdateManager* manager, const Hash128& lightID, const Record& lightRecord,
                                       SharedFalloffTable* falloff)
    : record(lightRecord), id(GuidOf(lightID)), m_Manager(manager), m_Falloff(falloff)
{
    const bool directional = lightRecord.type == kGIKitLightDirectional;
    flags[0] = directional ? 1 : 0;
    flags[1] = 1;
    values[0] = 0;
    values[1] = 1;
    // Keeps the table alive until the command is destroyed, because record.falloff is read only
    // when the command runs. The destructor gives this reference back.
    if (m_Falloff != nullptr)
        m_Falloff->AddRef();
}

template<class Record>
GILightCommand<Record>::~GILightCommand()
{
    if (m_Falloff != nullptr)
        m_Falloff->Release();
}

template<class Record>
void GILightCommand<Record>::Execute()
{
    // The record type selects the ToKitLight overload. The id is set afterwards because the record
    // does not contain it.
    Enlighten::InputLight light = ToKitLight(record);
    light.id = id;
    m_Manager->DoSetLight(light);
}

// The member bodies are in this source file, so other files can link only against the
// instantiations listed here; a new record type needs its own line.
template class GILightCommand<GIPointLightRecord>;
template class GILightCommand<GIDirectionalLightRecord>;
template class GILightCommand<GISpotLightRecord>;

// In linear mode the final colour is only scaled by the bounce intensity. Otherwise the whole
// product is linearised at once: colour 0.5 with intensity 2 and bounce 1 gives 1.0, whereas
// linearising 0.5 before doubling would give about 0.43. Alpha is scaled but not linearised.
void ComputeGILightColour(const SharedLightData& light, bool linearIntensity, float colour[4])
{
    const float bounce = light.m_BounceIntensity;
    if (linearIntensity)
    {
        colour[0] = bounce * light.m_FinalColor.r;
        colour[1] = bounce * light.m_FinalColor.g;
        colour[2] = bounce * light.m_FinalColor.b;
        colour[3] = bounce * light.m_FinalColor.a;
        return;
    }
    const float intensity = light.m_Intensity;
    colour[0] = GammaToLinearSpace(light.m_Color.r * intensity * bounce);
    colour[1] = GammaToLinearSpace(light.m_Color.g * intensity * bounce);
    colour[2] = GammaToLinearSpace(light.m_Color.b * intensity * bounce);
    colour[3] = light.m_Color.a * intensity * bounce;
}

// Takes full degrees and gives full radians. The inner cone scales the tangent of the half angle,
// not the angle itself: 90 degrees gives a cone of about 1.571, and 2 * atan(1 * 0.71875) gives an
// inner angle of about 1.246.
void ComputeGISpotAngles(float spotAngle, float& coneAngle, float& innerAngle)
{
    coneAngle = spotAngle / 360.0f * 2.0f * 3.1415927f;
    const float halfRadians = spotAngle * 0.5f / 360.0f * 2.0f * 3.1415927f;
    innerAngle = 2.0f * float(std::atan(std::tan(double(halfRadians)) * 0.71875));
}

namespace
{
// The pointer is borrowed and adds no reference, so whoever keeps the record has to hold the table
// too. Null means the light has no shared table.
const FalloffKitRecord* FalloffRecordOf(const SharedLightData& light)
{
    SharedFalloffTable* falloff = light.m_FalloffTable.GetSharedTable();
    return falloff != nullptr ? &falloff->GetKitRecord() : nullptr;
}
}

void FillGILightRecord(const SharedLightData& light, bool linearIntensity, GIPointLightRecord& record)
{
    SetHeader(record, kGIKitLightPoint);
    WorldPosition(light, record.position);
    ComputeGILightColour(light, linearIntensity, record.colour);
    record.range = light.m_Range;
    record.falloff = FalloffRecordOf(light);
}

void FillGILightRecord(const SharedLightData& light, bool linearIntensity, GIDirectionalLightRecord& record)
{
    SetHeader(record, kGIKitLightDirectional);
    WorldForward(light, record.direction);
    ComputeGILightColour(light, linearIntensity, record.colour);
    record.minusOne = -1;
}

void FillGILightRecord(const SharedLightData& light, bool linearIntensity, GISpotLightRecord& record)
{
    SetHeader(record, kGIKitLightSpot);
    WorldPosition(light, record.position);
    WorldForward(light, record.direction);
    ComputeGILightColour(light, linearIntensity, record.colour);
    record.range = light.m_Range;
    ComputeGISpotAngles(light.m_SpotAngle, record.coneAngle, record.innerAngle);
    record.falloff = FalloffRecordOf(light);
}

// True means that a command was handed to the manager. Area lights and other types not in the
// switch are refused before anything is built.
bool SendLightToGI(const Hash128& id, const SharedLightData& light, Enlighten::MultithreadCpuUpdateManager* manager)
{
    if (manager == nullptr)
        return false;
    int32_t kitType;
    switch (light.m_Type)
    {
        case kLightSpot: kitType = kGIKitLightSpot; break;
        case kLightDirectional: kitType = kGIKitLightDirectional; break;
        case kLightPoint: kitType = kGIKitLightPoint; break;
        default: return false;
    }
    // Zero bounce would make the colour black, so nothing is sent; a light sent earlier is not
    // changed by this.
    if (light.m_BounceIntensity == 0.0f)
        return false;

    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // Missing graphics settings select the gamma path.
    const bool linearIntensity = settings != nullptr && settings->GetLightsUseLinearIntensity();
    // This is the same table that the record's falloff pointer is taken from, so the command's
    // reference covers that pointer.
    SharedFalloffTable* falloff = light.m_FalloffTable.GetSharedTable();
    if (kitType == kGIKitLightPoint)
    {
        GIPointLightRecord record;
        FillGILightRecord(light, linearIntensity, record);
        Deliver<GIPointLightCommand>(*manager, id, record, falloff);
    }
    else if (kitType == kGIKitLightDirectional)
    {
        GIDirectionalLightRecord record;
        FillGILightRecord(light, linearIntensity, record);
        // A directional record has no falloff pointer to protect, so no table is passed.
        Deliver<GIDirectionalLightCommand>(*manager, id, record, nullptr);
    }
    else
    {
        GISpotLightRecord record;
        FillGILightRecord(light, linearIntensity, record);
        Deliver<GISpotLightCommand>(*manager, id, record, falloff);
    }
    return true;
}
