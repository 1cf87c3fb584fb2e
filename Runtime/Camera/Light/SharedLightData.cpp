// The light record's construction, copy, defaults, consistency rules and derived values.
#include "Runtime/Camera/Light/SharedLightData.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Math/ColorTemperature.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
// cot and 1 / cos of half of the default 30 degrees, written by a reset without a recomputation.
const float kDefaultSpotCotangent = 3.7320507f;
const float kDefaultSpotInverseCosine = 1.0352762f;
// The result of GetAreaLightRange for intensity 1 and a 1 by 1 area: 0.5 * sqrt(1 / 0.005 - 1) =
// 0.5 * sqrt(199). It has to be updated together with those defaults.
const float kDefaultAreaRange = 7.053368f;

// Gives null for no cookie, for an ID that yields no object and for an object that is not a
// texture. The stored ID is left alone in each case.
Texture* ResolveLightCookie(InstanceID cookie)
{
    if (cookie == kInstanceIDNone)
        return nullptr;
    Object* object = DereferenceInstanceID(cookie);
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

// Without graphics settings the answer is false, so ComputeDerived takes the branch that applies
// intensity before the gamma conversion.
bool LightsUseLinearIntensity()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetLightsUseLinearIntensity();
}
}

void ShadowSettings::Reset()
{
    m_Type = 0;
    // -1 defers to the current quality level, see GetShadowResolution.
    m_Resolution = -1;
    m_CustomResolution = -1;
    m_Strength = 1.0f;
    m_Bias = 0.05f;
    m_NormalBias = 0.4f;
    m_NearPlane = 0.2f;
}

// The record starts with one reference, which belongs to the creator. The falloff table is still
// unbound at this point; Reset, a transfer or SetFalloffTable binds one.
SharedLightData::SharedLightData(MemLabelIdentifier label)
    : m_MemLabel(label), m_RefCount(1), m_OwnerInstanceID(kInstanceIDNone), m_Color(1.0f, 1.0f, 1.0f, 1.0f), m_CullingMask(0xFFFFFFFFu),
      m_Type(kLightPoint), m_Intensity(1.0f), m_Range(10.0f), m_AreaSize(1.0f, 1.0f), m_SpotAngle(30.0f), m_CookieSize(10.0f),
      m_SpotCotangent(kDefaultSpotCotangent), m_SpotInverseCosine(kDefaultSpotInverseCosine), m_RenderMode(0),
      m_BakingOutput{-1, -1, 0}, m_Lightmapping(0), m_HasCookie(0), m_DrawHalo(0), m_Cookie(kInstanceIDNone), m_CookieData(),
      m_ColorTemperature(6570.0f), m_UseColorTemperature(0), m_Shadows(), m_VertexLight(), m_FinalColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_AreaRange(kDefaultAreaRange), m_RenderEvents(nullptr), m_BounceIntensity(1.0f)
{
    m_Shadows.Reset();
    // Placeholder values that stand until FillVertexLight runs for the first time.
    m_VertexLight.position = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    m_VertexLight.spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    m_VertexLight.color = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    m_VertexLight.range = 0.0f;
    m_VertexLight.quadraticAttenuation = 0.0f;
    m_VertexLight.spotAngle = 0.0f;
    m_VertexLight.type = 1;
    m_LocalToWorld.SetIdentity();
    m_WorldToLocal.SetIdentity();
    m_RenderEvents = RenderEventsContext::Create(kLightEventCount);
}

// Although the source is const, its render events change here, because a plain copy uses the move
// form. CreateIndependentCopy is the way to duplicate a record and leave the source's buffers
// alone.
SharedLightData::SharedLightData(const SharedLightData& source) : SharedLightData(source, source.m_MemLabel, BufferCopy::kMoveFromSource)
{
}

// The copy counts its own references from 1 whatever the source's count, and keeps the source's
// owner ID. Its falloff table shares the source's kit record through an added reference.
SharedLightData::SharedLightData(const SharedLightData& source, MemLabelIdentifier label, BufferCopy buffers)
    : m_MemLabel(label), m_RefCount(1), m_OwnerInstanceID(source.m_OwnerInstanceID), m_Color(source.m_Color),
      m_CullingMask(source.m_CullingMask), m_Type(source.m_Type), m_Intensity(source.m_Intensity), m_Range(source.m_Range),
      m_AreaSize(source.m_AreaSize), m_SpotAngle(source.m_SpotAngle), m_CookieSize(source.m_CookieSize),
      m_SpotCotangent(source.m_SpotCotangent), m_SpotInverseCosine(source.m_SpotInverseCosine), m_RenderMode(source.m_RenderMode),
      m_BakingOutput(source.m_BakingOutput), m_Lightmapping(source.m_Lightmapping), m_HasCookie(source.m_HasCookie),
      m_DrawHalo(source.m_DrawHalo), m_Cookie(source.m_Cookie), m_CookieData(source.m_CookieData),
      m_ColorTemperature(source.m_ColorTemperature), m_UseColorTemperature(source.m_UseColorTemperature), m_Shadows(source.m_Shadows),
      m_VertexLight(source.m_VertexLight), m_FinalColor(source.m_FinalColor), m_AreaRange(source.m_AreaRange), m_RenderEvents(nullptr),
      m_LocalToWorld(source.m_LocalToWorld), m_WorldToLocal(source.m_WorldToLocal), m_BounceIntensity(source.m_BounceIntensity),
      m_FalloffTable(source.m_FalloffTable)
{
    // A clone holds copies of the buffers and leaves the source as it is; a move holds the same
    // buffers and gives the source fresh copies of them.
    RenderEventsContext* from = static_cast<RenderEventsContext*>(source.m_RenderEvents);
    // The new context gets as many events as the source has, so that the buffers of each event
    // have a place.
    RenderEventsContext* events = RenderEventsContext::Create(from != nullptr ? from->GetEventCount() : kLightEventCount);
    m_RenderEvents = events;
    if (from != nullptr && buffers == BufferCopy::kCloneSource)
        events->CloneFrom(*from);
    else if (from != nullptr)
        events->CopyFrom(*from);
}

SharedLightData::~SharedLightData()
{
    RenderEventsContext::Destroy(static_cast<RenderEventsContext*>(m_RenderEvents));
}

SharedLightData* SharedLightData::Create(MemLabelIdentifier label)
{
    // The caller receives the single initial reference and gives it up with Release.
    return TOVAN_NEW_ALIGNED(SharedLightData, label, 16)(label);
}

SharedLightData* SharedLightData::CreateCopy(const SharedLightData& source)
{
    return TOVAN_NEW_ALIGNED(SharedLightData, source.m_MemLabel, 16)(source);
}

SharedLightData* SharedLightData::CreateIndependentCopy(const SharedLightData& source, MemLabelIdentifier label)
{
    return TOVAN_NEW_ALIGNED(SharedLightData, label, 16)(source, label, BufferCopy::kCloneSource);
}

void SharedLightData::Release()
{
    // Acquire-release ordering makes writes done by earlier releasers visible to the thread that
    // destroys the record.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    SharedLightData* self = this;
    TOVAN_DELETE(self, m_MemLabel);
}

// Writes the default settings together with the derived values that belong to them, so no
// recomputation is needed for those. This is not a return to the constructed state: the baking
// output, the matrices, the vertex light and the command buffers keep what they held.
void SharedLightData::Reset()
{
    m_Shadows.Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_SpotAngle = 30.0f;
    m_SpotCotangent = kDefaultSpotCotangent;
    m_SpotInverseCosine = kDefaultSpotInverseCosine;
    m_CookieSize = 10.0f;
    m_RenderMode = 0;
    m_Lightmapping = kLightmappingRealtime;
    m_HasCookie = 0;
    m_DrawHalo = 0;
    m_CullingMask = 0xFFFFFFFFu;
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = 0;
    m_FinalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_AreaRange = kDefaultAreaRange;
    m_CookieData.textureID = 0;
    m_BounceIntensity = 1.0f;
    // Changes the bound table only if there is a GI runtime to supply one.
    m_FalloffTable.ResetToDefault();
}

// Empties the render events context but keeps it, so buffers can be added again afterwards.
void SharedLightData::ReleaseCommandBuffers()
{
    if (m_RenderEvents != nullptr)
        static_cast<RenderEventsContext*>(m_RenderEvents)->RemoveAllCommandBuffers();
}

// Brings the settings into the ranges that the derived values rely on, so it belongs before
// ComputeDerived. The order inside matters too: the type is clamped before the area rule, and the
// range before the shadow near plane.
void SharedLightData::Validate()
{
    if (Texture* cookie = ResolveLightCookie(m_Cookie))
    {
        const bool isCubemap = cookie->GetType() == Cubemap::GetTypeStatic();
        // A point light takes only cubemaps and the other types take only textures that are not
        // cubemaps. A rejected cookie loses just its ID here; m_CookieData changes with the next
        // UpdateCookieData.
        if (m_Type == kLightPoint ? !isCubemap : isCubemap)
            m_Cookie = kInstanceIDNone;
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", m_OwnerInstanceID);
            m_Cookie = kInstanceIDNone;
        }
    }
    // Relies on kLightSpot being the lowest type value and kLightArea the highest. A value above
    // the range becomes an area light and is then forced to baked below.
    m_Type = std::clamp<int32_t>(m_Type, kLightSpot, kLightArea);
    if (m_Lightmapping != kLightmappingMixed && m_Lightmapping != kLightmappingBaked && m_Lightmapping != kLightmappingRealtime)
        m_Lightmapping = kLightmappingRealtime;
    // Comes after the check for unknown modes, so an area light ends up baked whatever was stored.
    if (m_Type == kLightArea)
        m_Lightmapping = kLightmappingBaked;
    m_Range = std::max(m_Range, 0.0f);
    m_Intensity = std::max(m_Intensity, 0.0f);
    m_AreaSize.x = std::max(m_AreaSize.x, 0.0f);
    m_AreaSize.y = std::max(m_AreaSize.y, 0.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    // Keeps the half angle between 0.5 and 89.5 degrees, where neither the sine nor the cosine
    // that UpdateSpotAngleValues divides by reaches zero.
    m_SpotAngle = std::clamp(m_SpotAngle, 1.0f, 179.0f);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = std::clamp(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    // The lower limit is one hundredth of the range, capped at 0.1: range 5 gives 0.05, while 10
    // and above give 0.1. It needs the clamped range, since a negative one would give a negative
    // limit.
    const float nearest = std::min(0.01f * m_Range, 0.1f);
    if (m_Shadows.m_NearPlane < nearest)
        m_Shadows.m_NearPlane = nearest;
    else if (m_Shadows.m_NearPlane > 10.0f)
        m_Shadows.m_NearPlane = 10.0f;
    m_Shadows.m_Strength = std::clamp(m_Shadows.m_Strength, 0.0f, 1.0f);
    m_BounceIntensity = std::max(m_BounceIntensity, 0.0f);
}

void SharedLightData::UpdateSpotAngleValues()
{
    // Dividing by 360 instead of 180 halves the angle in the same step as the change to radians:
    // 30 degrees gives 15 degrees, with a cotangent of about 3.732 and an inverse cosine of about
    // 1.035.
    const float half = m_SpotAngle * float(M_PI) / 360.0f;
    const float c = cosf(half);
    m_SpotCotangent = c / sinf(half);
    m_SpotInverseCosine = 1.0f / c;
}

// Finds the distance at which intensity / (1 + d * d) falls to 0.005, with d measured in halves of
// the longer side. Intensity 1 on a 1 by 1 area gives about 7.05, and a side of 2 doubles that.
float SharedLightData::GetAreaLightRange() const
{
    const float radicand = m_Intensity / 0.005f - 1.0f;
    // Intensities up to 0.005 have no such distance and give 0. The negated comparison also sends
    // NaN this way, ahead of the square root.
    if (!(radicand > 0.0f))
        return 0.0f;
    return 0.5f * std::max(m_AreaSize.x, m_AreaSize.y) * sqrtf(radicand);
}

// Recomputes what follows from the settings and the stored matrices. The vertex light comes last
// because it reads the final color and the area range, and a moved light needs SetTransform
// beforehand.
void SharedLightData::ComputeDerived()
{
    const float i = m_Intensity;
    if (LightsUseLinearIntensity())
    {
        ColorRGBAf temperature(1.0f, 1.0f, 1.0f, 1.0f);
        if (m_UseColorTemperature)
            temperature = CorrelatedColorTemperatureToRGB(m_ColorTemperature);
        // Here the color is converted first and intensity scales the linear result, so doubling
        // the intensity doubles the light. A gamma value of 0.5 at intensity 2 gives about 0.43.
        // Color temperature takes part in this branch only.
        m_FinalColor = ColorRGBAf(GammaToLinearValue(m_Color.r) * temperature.r * i, GammaToLinearValue(m_Color.g) * temperature.g * i,
                                  GammaToLinearValue(m_Color.b) * temperature.b * i, m_Color.a * i);
    }
    else
    {
        // Intensity multiplies the gamma value before the conversion, so it acts nonlinearly: 0.5
        // at intensity 2 becomes 1 and converts to 1. Alpha is scaled but not converted in both
        // branches.
        m_FinalColor = ColorRGBAf(GammaToLinearValue(m_Color.r * i), GammaToLinearValue(m_Color.g * i), GammaToLinearValue(m_Color.b * i),
                                  m_Color.a * i);
    }
    UpdateSpotAngleValues();
    m_AreaRange = GetAreaLightRange();
    FillVertexLight();
}

// Rebuilds the per-vertex lighting record from the settings, m_LocalToWorld, m_FinalColor and
// m_AreaRange, all of which must be current. The position's w tells the cases apart: 1 for a point
// in space, 0 for a direction.
void SharedLightData::FillVertexLight()
{
    VertexLightRecord& v = m_VertexLight;
    v.type = m_Type;
    const Matrix4x4f& m = m_LocalToWorld;
    // The third column is the light's local z axis in world space. It has unit length because
    // SetTransform stores matrices without scale.
    const Vector4f forward(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), 0.0f);
    switch (m_Type)
    {
        case kLightSpot:
        case kLightPoint:
            v.position = Vector4f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3), 1.0f);
            // The factor times the squared range is 25 for every positive range; range 10 gives
            // 0.25. A range of 0 gets 0 instead of a division by zero.
            v.quadraticAttenuation = m_Range > 0.0f ? 25.0f / (m_Range * m_Range) : 0.0f;
            v.spotDirection = m_Type == kLightSpot ? Vector4f(forward.x, forward.y, forward.z, 0.0f) : Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            break;
        case kLightDirectional:
            // Nothing of an earlier spot or point light may attenuate a directional one.
            v.position = forward;
            v.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            v.quadraticAttenuation = 0.0f;
            break;
        // Only the type above and the angle, range and color below are written for area lights.
        case kLightArea:
            break;
        default:
            ErrorStringObject("Unsupported light type", m_OwnerInstanceID);
            break;
    }
    // -1 marks a light without a cone; a validated spot angle is at least 1, so the two cannot be
    // confused.
    v.spotAngle = m_Type == kLightSpot ? m_SpotAngle : -1.0f;
    v.range = m_Type == kLightArea ? m_AreaRange : m_Range;
    Vector4f color(m_FinalColor.r, m_FinalColor.g, m_FinalColor.b, m_FinalColor.a);
    // m_FinalColor is linear in both branches of ComputeDerived, so rendering in gamma space needs
    // it converted back. Alpha passes through unchanged.
    if (GetActiveColorSpace() == kGammaColorSpace)
        color = Vector4f(LinearToGammaValue(color.x), LinearToGammaValue(color.y), LinearToGammaValue(color.z), color.w);
    v.color = color;
}

// Stores the matrices only. The vertex light keeps its old position and direction until
// FillVertexLight runs again.
void SharedLightData::SetTransform(Transform& transform)
{
    m_LocalToWorld = transform.GetLocalToWorldMatrixNoScale();
    m_WorldToLocal = transform.GetWorldToLocalMatrixNoScale();
}

void SharedLightData::SetCookie(Texture* texture)
{
    // The record keeps an ID and not the pointer, so the texture is looked up anew at each use.
    // Shape and type are not checked here; that is left to Validate.
    m_Cookie = texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
    UpdateCookieData();
}

void SharedLightData::UpdateCookieData()
{
    ComputeCookieData(m_CookieData);
}

// Fills a structure of the caller's choice and leaves the record unchanged, so it also works on a
// record that is shared.
void SharedLightData::ComputeCookieData(LightCookieData& out) const
{
    Texture* cookie = ResolveLightCookie(m_Cookie);
    if (cookie == nullptr)
    {
        // Only the texture ID is cleared and the other fields keep their earlier contents, so
        // readers have to test the ID before using them.
        out.textureID = 0;
        return;
    }
    out.textureID = cookie->GetTextureID();
    out.dimension = cookie->GetDimension();
    out.vrUsage = cookie->GetVRUsage();
    const Vector2f texel = cookie->GetTexelSize();
    out.texelWidth = texel.x;
    out.texelHeight = texel.y;
    out.width = float(cookie->GetDataWidth());
    out.height = float(cookie->GetDataHeight());
    // Both conditions are needed: linear rendering and a texture whose own color space value is
    // not 0.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace && cookie->GetColorSpace() != 0;
    GetTextureHDRDecodeValues(out.decodeValues, cookie->GetUsageMode(), linear);
}

// The light's own setting wins unless it is -1. Without quality settings, or with no levels
// defined, the answer is 0.
int32_t SharedLightData::GetShadowResolution() const
{
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().shadowResolution : 0;
}

bool SharedLightData::SetFalloffTable(const float* values, size_t count)
{
    // With a count of 0 the pointer is never read, so it may be null.
    if (count == 0)
    {
        m_FalloffTable.ResetToDefault();
        return true;
    }
    // Checked before anything is changed, so a refused call leaves the current table in place.
    if (count != size_t(kLightFalloffSampleCount))
        return false;
    m_FalloffTable.SetValues(values);
    return true;
}
