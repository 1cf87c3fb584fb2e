/*
 * Turns lights into what the forward shaders read: built-in vectors and matrices, light keywords
 * and the light texture. There are three entry paths: SetupForwardAddLight for one additive light,
 * SetupForwardBaseLights for the main light plus a few vertex lights, and SetupVertexLitLights for
 * the vertex-lit path, which works in view space and needs the view matrix in the built-ins
 * beforehand. They overwrite shared state in the built-ins and the pass context, so each setup
 * holds until the next one. The remaining functions answer questions about a light, such as its
 * attenuation, bake kind or scissor rectangle.
 */
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightsBlock.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// 0.8 × 0.8 and 1 minus that, both in single precision: with exactly these x = 1 gives 0 and the
// curve is continuous where the fade starts.
const float kAttenuationFadeStart = 0.64000005f;
const float kAttenuationFadeWidth = 0.35999995f;
const float kImportanceBias = 1000.0f;
// Bit 0 is set, so a light without a stored mask comes out as realtime in GetLightBakeKind.
const int32_t kMaskWhenUnset = 0x10001;
// These are cleared as a group before one is chosen, so that the previous light's variant does not
// stay on. kKeywordVertexLightOn is not among them and is switched by SetupForwardBaseLights
// alone.
const int32_t kLightKeywords[] = {kKeywordSpot, kKeywordDirectional, kKeywordDirectionalCookie, kKeywordPoint, kKeywordPointCookie};

// Made once: the property names the light texture is set under.
const TexturePropertyNamesOf s_LightTextureNames("_LightTexture0", "_LightTexture0_ST", "_LightTexture0_TexelSize", "_LightTexture0_HDR");

void WriteVector(BuiltinShaderParamValues& builtins, int32_t index, float x, float y, float z, float w)
{
    float* target = builtins.GetVector(index);
    target[0] = x;
    target[1] = y;
    target[2] = z;
    target[3] = w;
    // Marks the values as modified. Writes through GetMatrix bypass this, so a matrix change needs
    // a WriteVector after it or the flag set by hand.
    builtins.changed = 1;
}

void WriteVector(BuiltinShaderParamValues& builtins, int32_t index, const Vector4f& v)
{
    WriteVector(builtins, index, v.x, v.y, v.z, v.w);
}

void ClearLightKeywords(ShaderPassContext& context)
{
    for (int32_t keyword : kLightKeywords)
        context.keywords.Disable(keyword);
}

// "_WorldSpaceLightPos0": the direction towards a directional light, else the position.
void WriteLightPosition(const SharedLightData& light, BuiltinShaderParamValues& builtins)
{
    float v[3];
    if (light.m_Type == kLightDirectional)
    {
        // The light shines along its forward axis, so the negated axis points back towards it. w
        // tells the two cases apart: 0 for a direction, 1 for a position.
        GetLightWorldDirection(light, v);
        WriteVector(builtins, kBuiltinVecWorldSpaceLightPos0, -v[0], -v[1], -v[2], 0.0f);
        return;
    }
    GetLightWorldPosition(light, v);
    WriteVector(builtins, kBuiltinVecWorldSpaceLightPos0, v[0], v[1], v[2], 1.0f);
}

float QuadraticAttenuationOf(float range)
{
    // The same factor 25 as in EvaluateLightAttenuation, with the range folded in: range 10 gives
    // 0.25, and at distance 5 the product 0.25 * 25 = 6.25 equals 25 * x for x = 0.25. A range of
    // 0 gives 0 instead of a division by zero.
    return range != 0.0f ? 25.0f / (range * range) : 0.0f;
}

const TextureBindingInfo* ChooseLightTexture(const SharedLightData& light, const TextureBindingInfo* cookie,
                                             const TextureBindingInfo* defaultSpotCookie, const TextureBindingInfo* attenuation)
{
    // A spot or point light without a cookie still needs a texture and falls back to a default; a
    // directional light has none to fall back to. Null makes the caller leave the bound texture
    // alone.
    switch (light.m_Type)
    {
        case kLightSpot:
            return cookie != nullptr ? cookie : defaultSpotCookie;
        case kLightPoint:
            return cookie != nullptr ? cookie : attenuation;
        case kLightDirectional:
            return cookie;
        default:
            return nullptr;
    }
}

// The record of a block light as the vertex-lit passes take it: colour scaled by the light's
// intensity multiplier and occlusion, alpha 1.
VertexLightRecord ScaledVertexLight(const ActiveLight& active, float occlusion)
{
    // A copy, because the record inside the light is shared and must keep its unscaled colour for
    // other objects.
    VertexLightRecord record = active.light->m_VertexLight;
    const float m = active.fade * occlusion;
    record.color = Vector4f(record.color.x * m, record.color.y * m, record.color.z * m, 1.0f);
    return record;
}

Vector3f RotateByView(const Matrix4x4f& view, const Vector4f& v)
{
    return view.MultiplyVector3(Vector3f(v.x, v.y, v.z));
}
}

bool GetActiveLightCookie(const ActiveLight& light, TextureBindingInfo& out)
{
    // Texture id 0 stands for no cookie; `out` is then left unwritten.
    if (light.cookieTextureID == 0)
        return false;
    out.textureId = light.cookieTextureID;
    out.dimension = light.cookieDimension;
    out.vrUsage = light.cookieVRUsage;
    out.texelSize = light.cookieTexelSize;
    out.decode = light.cookieDecodeValues;
    return true;
}

TexturePropertyNamesOf::TexturePropertyNamesOf(const char* name, const char* scaleOffset, const char* texelSize, const char* hdr)
{
    names.name.Init(name);
    names.scaleOffsetName.Init(scaleOffset);
    names.texelSizeName.Init(texelSize);
    names.hdrName.Init(hdr);
}

float EvaluateLightAttenuation(float x)
{
    // x is squared distance over squared range. Half the range gives x = 0.25 and 1 / 7.25, about
    // 0.138. Past the fade start the value is also scaled down linearly: x = 0.82 gives about
    // 0.0465 * 0.5 = 0.023, and x = 1 gives 0.
    const float a = 1.0f / (1.0f + 25.0f * x);
    if (x < kAttenuationFadeStart)
        return a;
    if (x > 1.0f)
        return 0.0f;
    return a * (1.0f - (x - kAttenuationFadeStart) / kAttenuationFadeWidth);
}

void EvaluateLightAttenuation4(const float squaredDistances[4], const float squaredRanges[4], float out[4])
{
    // The plain curve without the fade at the end: at a distance equal to the range it gives 1 /
    // 26, about 0.038, where EvaluateLightAttenuation gives 0.
    for (int i = 0; i < 4; ++i)
        out[i] = 1.0f / (25.0f / squaredRanges[i] * squaredDistances[i] + 1.0f);
}

float GetLightImportanceBias(int32_t renderMode)
{
    if (renderMode == kLightRenderModeImportant)
        return kImportanceBias;
    return renderMode == kLightRenderModeNotImportant ? -kImportanceBias : 0.0f;
}

bool HasValidLightVolume(const SharedLightData& light)
{
    // The lower limits keep 1 / range finite in CalculateWorldToLightMatrix for lights that pass.
    // Types other than spot and point have no volume to check.
    if (light.m_Type == kLightSpot)
        return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
    if (light.m_Type == kLightPoint)
        return light.m_Range >= 1e-8f;
    return true;
}

LightBakeKind GetLightBakeKind(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return kLightBakeBaked;
    int32_t mask = light.m_BakingOutput.lightmappingMask;
    if (mask == 0)
        mask = kMaskWhenUnset;
    // The lowest bit wins when several are set: mask 5 is realtime, 6 is baked, 4 is mixed. A mask
    // with none of the three bits, such as 8, counts as realtime.
    if (mask & 1)
        return kLightBakeRealtime;
    if (mask & 2)
        return kLightBakeBaked;
    return (mask & 4) != 0 ? kLightBakeMixed : kLightBakeRealtime;
}

void GetLightWorldDirection(const SharedLightData& light, float out[3])
{
    const Matrix4x4f& m = light.m_LocalToWorld;
    // The third column is the light's forward axis in world space. It is copied without
    // normalising, so a scale in the matrix would carry over.
    out[0] = m.Get(0, 2);
    out[1] = m.Get(1, 2);
    out[2] = m.Get(2, 2);
}

void GetLightWorldPosition(const SharedLightData& light, float out[3])
{
    const Matrix4x4f& m = light.m_LocalToWorld;
    out[0] = m.Get(0, 3);
    out[1] = m.Get(1, 3);
    out[2] = m.Get(2, 3);
}

void CalculateWorldToLightMatrix(const SharedLightData& light, Matrix4x4f& out)
{
    // The products below apply to a point from right to left: first world to light space, then the
    // scale, then the projection or offset.
    Matrix4x4f scaled;
    switch (light.m_Type)
    {
        case kLightSpot:
        {
            const float s = 1.0f / light.m_Range;
            scaled.SetScale(Vector3f(s, s, s));
            Matrix4x4f projection;
            projection.SetIdentity();
            // w = 2z / c: the shader divides by w and adds 0.5.
            projection.Get(3, 2) = 2.0f / light.m_SpotCotangent;
            // Clears the identity's 1 so that w depends on z alone. With c = 1, a scaled point at
            // x = 2, z = 2 gets w = 4, so x / w + 0.5 = 1, the edge of the texture.
            projection.Get(3, 3) = 0.0f;
            out = projection;
            out *= scaled;
            out *= light.m_WorldToLocal;
            return;
        }
        case kLightPoint:
        {
            // Points at the light's range end up at length 1, provided m_WorldToLocal has no
            // scale; the squared length is then the x of EvaluateLightAttenuation.
            const float s = 1.0f / light.m_Range;
            out.SetScale(Vector3f(s, s, s));
            out *= light.m_WorldToLocal;
            return;
        }
        case kLightDirectional:
        {
            // Without a cookie there is nothing to project, and `out` keeps whatever it held
            // before.
            if (!light.m_HasCookie)
                return;
            // Maps a square of m_CookieSize centred on the light to 0..1 and flattens z. For size
            // 10, x = -5 becomes -0.5 + 0.5 = 0 and x = 5 becomes 1.
            const float s = 1.0f / light.m_CookieSize;
            out.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            out *= scaled.SetScale(Vector3f(s, s, 0.0f));
            out *= light.m_WorldToLocal;
            return;
        }
        default:
            return;
    }
}

void SetLightKeywords(const SharedLightData& light, ShaderPassContext& context)
{
    // Clearing first means that at most one of the light keywords is on afterwards; an area light
    // leaves them all off.
    ClearLightKeywords(context);
    const bool cookie = light.m_HasCookie != 0;
    switch (light.m_Type)
    {
        case kLightSpot:
            context.keywords.Enable(kKeywordSpot);
            break;
        case kLightDirectional:
            context.keywords.Enable(cookie ? kKeywordDirectionalCookie : kKeywordDirectional);
            break;
        case kLightPoint:
            context.keywords.Enable(cookie ? kKeywordPointCookie : kKeywordPoint);
            break;
        default:
            break;
    }
}

void SetLightColorAndTexture(const SharedLightData& light, BuiltinShaderParamValues& builtins, ShaderPassContext& context,
                             const TextureBindingInfo* cookie, const TextureBindingInfo* defaultSpotCookie,
                             const TextureBindingInfo* attenuation, float scale)
{
    const Vector4f& c = light.m_VertexLight.color;
    WriteVector(builtins, kBuiltinVecLightColor0, c.x * scale, c.y * scale, c.z * scale, c.w * scale);
    const TextureBindingInfo* texture = ChooseLightTexture(light, cookie, defaultSpotCookie, attenuation);
    // With no texture chosen, or no sheet to write to, an earlier light's texture stays bound; the
    // keyword decides whether the shader samples it.
    if (texture != nullptr && context.properties != nullptr)
        context.properties->SetTextureFromBinding(s_LightTextureNames.names, texture);
}

void SetupForwardAddLight(const SharedLightData& light, BuiltinShaderParamValues& builtins, ShaderPassContext& context,
                          const TextureBindingInfo* cookie, const TextureBindingInfo* defaultSpotCookie,
                          const TextureBindingInfo* attenuation, float scale)
{
    WriteLightPosition(light, builtins);
    CalculateWorldToLightMatrix(light, builtins.GetMatrix(kBuiltinMatWorldToLight));
    // The matrix was written in place through GetMatrix, which does not raise the flag.
    builtins.changed = 1;
    SetLightKeywords(light, context);
    SetLightColorAndTexture(light, builtins, context, cookie, defaultSpotCookie, attenuation, scale);
}

void SetupForwardBaseLights(const ForwardLightsBlock& block, BuiltinShaderParamValues& builtins, ShaderPassContext& context,
                            const TextureBindingInfo* defaultSpotCookie, const TextureBindingInfo* attenuation)
{
    const int32_t n = std::min(block.vertexLightCount, kMaxForwardVertexLights);
    // With no vertex lights only the keyword changes; the vectors keep their old contents.
    if (n == 0)
        context.keywords.Disable(kKeywordVertexLightOn);
    else
    {
        // The positions are stored by axis, so one vector holds the x of four lights, the next
        // their y, then their z.
        float posX[4] = {0, 0, 0, 0}, posY[4] = {0, 0, 0, 0}, posZ[4] = {0, 0, 0, 0}, atten[4] = {1, 1, 1, 1};
        Vector4f colours[4];
        const ActiveLight* const* lights = block.GetVertexLights();
        // The occlusion array lists the pixel lights first. With two pixel lights, vertex light 0
        // reads entry 2.
        const float* occlusion = block.GetOcclusion() + block.pixelLightCount;
        for (int32_t i = 0; i < n; ++i)
        {
            float m = 1.0f;
            // The first vertex light takes the share that the last pixel light has given up: a
            // fade of 0.75 leaves 0.25, and an occlusion of 0.5 makes that 0.125. The last vertex
            // light takes its own fade. If a single light is both first and last, the first rule
            // wins whenever the pixel fade is not 1.
            if (i == 0 && block.lastPixelLightFade != 1.0f)
                m = 1.0f - block.lastPixelLightFade;
            else if (i == n - 1)
                m = block.lastVertexLightFade;
            m *= occlusion[i];
            const VertexLightRecord& record = lights[i]->light->m_VertexLight;
            posX[i] = record.position.x;
            posY[i] = record.position.y;
            posZ[i] = record.position.z;
            atten[i] = QuadraticAttenuationOf(record.range);
            colours[i] = Vector4f(record.color.x * m, record.color.y * m, record.color.z * m, record.color.w * m);
        }
        WriteVector(builtins, kBuiltinVec4LightPosX0, posX[0], posX[1], posX[2], posX[3]);
        WriteVector(builtins, kBuiltinVec4LightPosY0, posY[0], posY[1], posY[2], posY[3]);
        WriteVector(builtins, kBuiltinVec4LightPosZ0, posZ[0], posZ[1], posZ[2], posZ[3]);
        WriteVector(builtins, kBuiltinVec4LightAtten0, atten[0], atten[1], atten[2], atten[3]);
        // These colour slots are shared with SetupVertexLitLights, so switching between the two
        // paths requires a fresh setup.
        for (int32_t i = 0; i < kMaxForwardVertexLights; ++i)
            WriteVector(builtins, kBuiltinVecVertexLightColor0 + i, colours[i]);
        context.keywords.Enable(kKeywordVertexLightOn);
    }

    const ActiveLight* main = block.mainLight;
    // A black light replaces the one left behind by the previous object.
    if (main == nullptr)
    {
        WriteVector(builtins, kBuiltinVecLightColor0, 0.0f, 0.0f, 0.0f, 0.0f);
        WriteVector(builtins, kBuiltinVecWorldSpaceLightPos0, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const SharedLightData& light = *main->light;
    float d[3];
    GetLightWorldDirection(light, d);
    // The main light is treated as directional whatever its type: its direction is written with w
    // = 0, never its position.
    WriteVector(builtins, kBuiltinVecWorldSpaceLightPos0, -d[0], -d[1], -d[2], 0.0f);
    CalculateWorldToLightMatrix(light, builtins.GetMatrix(kBuiltinMatWorldToLight));
    SetLightKeywords(light, context);
    TextureBindingInfo cookie;
    // `cookie` lives on this stack frame, so the pointer is good just for the call below.
    const TextureBindingInfo* cookiePointer = GetActiveLightCookie(*main, cookie) ? &cookie : nullptr;
    SetLightColorAndTexture(light, builtins, context, cookiePointer, defaultSpotCookie, attenuation, block.mainLightOcclusion);
}

void SetupVertexLitLights(int32_t count, const VertexLightRecord* records, BuiltinShaderParamValues& builtins, ShaderPassContext& context)
{
    const int32_t k = std::clamp(count, 0, kMaxVertexLitLights);
    // Read from the built-ins, so the view matrix has to be set before this call.
    const Matrix4x4f& view = builtins.GetMatrix(kBuiltinMatView);
    bool anySpot = false;
    bool anyLocal = false;
    for (int32_t i = 0; i < k; ++i)
    {
        const VertexLightRecord& r = records[i];
        if (r.type == kLightDirectional)
        {
            // For a directional light the record's position field holds its direction, which is
            // rotated into view space and negated to point towards the light.
            const Vector3f d = RotateByView(view, r.position);
            WriteVector(builtins, kBuiltinVecVertexLightPosition0 + i, -d.x, -d.y, -d.z, 0.0f);
        }
        else
        {
            const Vector3f p = view.MultiplyPoint3(Vector3f(r.position.x, r.position.y, r.position.z));
            WriteVector(builtins, kBuiltinVecVertexLightPosition0 + i, p.x, p.y, p.z, 1.0f);
            anyLocal = true;
        }
        const float rangeSquared = r.range * r.range;
        // A positive angle is what marks a record as a spot light here, not its type.
        if (r.spotAngle > 0.0f)
        {
            anySpot = true;
            const Vector3f s = RotateByView(view, r.spotDirection);
            WriteVector(builtins, kBuiltinVecVertexSpotDirection0 + i, -s.x, -s.y, -s.z, 0.0f);
            // x is the cosine of half the angle and y the reciprocal of the width between the
            // outer cone and one of half that angle. For 60 degrees, cos 30 = 0.866 and cos 15 =
            // 0.966, so y is about 10. An angle too small to give a difference uses 1 to avoid
            // dividing by zero.
            const float a = r.spotAngle * float(M_PI) / 180.0f;
            const float outer = cosf(a * 0.5f);
            const float difference = cosf(a * 0.25f) - outer;
            WriteVector(builtins, kBuiltinVecVertexLightAtten0 + i, outer, difference != 0.0f ? 1.0f / difference : 1.0f, r.quadraticAttenuation,
                        rangeSquared);
        }
        else
        {
            WriteVector(builtins, kBuiltinVecVertexSpotDirection0 + i, 0.0f, 0.0f, 1.0f, 0.0f);
            // -1 is the smallest possible cosine, so no direction falls outside this cone and the
            // light is not cut off.
            WriteVector(builtins, kBuiltinVecVertexLightAtten0 + i, -1.0f, 1.0f, r.quadraticAttenuation, rangeSquared);
        }
        WriteVector(builtins, kBuiltinVecVertexLightColor0 + i, r.color);
    }
    // Unused slots are overwritten with black so that no colour from an earlier object's lights
    // remains. Their spot and attenuation vectors are left as they were.
    for (int32_t i = k; i < kMaxVertexLitLights; ++i)
    {
        WriteVector(builtins, kBuiltinVecVertexLightPosition0 + i, 0.0f, 0.0f, 1.0f, 0.0f);
        WriteVector(builtins, kBuiltinVecVertexLightColor0 + i, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    WriteVector(builtins, kBuiltinVecVertexLightParams, float(k), 0.0f, 1.0f, 0.0f);
    ClearLightKeywords(context);
    // One spot light among the set is enough for the spot variant, as non-spot lights carry
    // neutral cone values. Directional lights alone leave the light keywords off.
    if (anySpot)
        context.keywords.Enable(kKeywordSpot);
    else if (anyLocal)
        context.keywords.Enable(kKeywordPoint);
}

void SetupVertexLitLightsFromBlock(const ForwardLightsBlock& block, BuiltinShaderParamValues& builtins, ShaderPassContext& context)
{
    const int32_t k = std::clamp(block.vertexLightCount, 0, kMaxVertexLitLights);
    VertexLightRecord records[kMaxVertexLitLights];
    const ActiveLight* const* lights = block.GetVertexLights();
    // Skips the pixel lights' entries, as in SetupForwardBaseLights. The fade comes from each
    // ActiveLight here, not from the block's fade values.
    const float* occlusion = block.GetOcclusion() + block.pixelLightCount;
    for (int32_t i = 0; i < k; ++i)
        records[i] = ScaledVertexLight(*lights[i], occlusion[i]);
    SetupVertexLitLights(k, records, builtins, context);
}

void SetLightScissorRect(const Rectf* rects, bool perEye, int32_t eye, const RectInt& viewport, bool addOrigin, GfxDevice& device)
{
    // `rects` must hold two entries when perEye is set; otherwise only the first is read. The
    // rectangle is in fractions of the viewport: x 0.25 and width 0.5 in a viewport 1920 wide give
    // 480 and 960.
    const Rectf& source = rects[perEye ? std::clamp(eye, 0, 1) : 0];
    Rectf r(source.x * float(viewport.width), source.y * float(viewport.height), source.width * float(viewport.width),
            source.height * float(viewport.height));
    // Needed when the scissor is measured from the target's corner and not the viewport's: with
    // viewport.x = 100, the 480 above becomes 580.
    if (addOrigin)
    {
        r.x += float(viewport.x);
        r.y += float(viewport.y);
    }
    device.SetScissorRect(RectToPixelRect(r));
}

void SetScissorEnabled(bool enabled, const RectInt& rect, GfxDevice& device)
{
    if (enabled)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
