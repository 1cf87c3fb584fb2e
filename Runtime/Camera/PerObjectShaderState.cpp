/*
 * Turns an object's LOD fade, spherical harmonics, probe volume, reflection probes and scale sign
 * into built-in shader values. One path writes the value block alone, as the Init methods do for
 * their defaults. The batched path first flushes pending draws, then writes the block and records
 * the same values for the batch. Shared helpers build the vectors, so both paths store identical
 * data. A tracker's Init has to run before its other use, since it supplies the batch pointer that
 * LODFadeState::Set dereferences.
 */
#include "Runtime/Camera/PerObjectShaderState.h"
#include <cmath>
#include <limits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
const int32_t kSHVectorCount = 7;
const int32_t kLODFadeSteps = 16;
const float kLODFadeStep = 0.0625f;
const float kPercentageFadeTolerance = 1e-6f;
const float kZeroExtentSquared = 1e-10f;

// Keeps the value block and the recorded sheet in step. It does not flush, so callers must do that
// before the first value they change.
void RecordBuiltinVector(BatchStateRecorder& batch, int32_t index, const Vector4f& value)
{
    SetBuiltinVector(batch.GetBuiltins(), index, value);
    batch.RecordVector(BuiltinVectorPropertyID(index), value);
}

void RecordBuiltinTexture(BatchStateRecorder& batch, int32_t slot, uint32_t textureID, int32_t dimension)
{
    SetBuiltinTexture(batch.GetBuiltins(), slot, textureID, dimension);
    batch.RecordTexture(BuiltinTexturePropertyID(slot), textureID, dimension);
}

void GetSHVectors(const SphericalHarmonicsL2& sh, Vector4f (&out)[kSHVectorCount])
{
    float constants[SphericalHarmonicsL2::kShaderConstantCount];
    sh.GetShaderConstants(constants);
    // Reads constants 0 to 27 in order, four for each of the seven vectors.
    for (int32_t i = 0; i < kSHVectorCount; ++i)
        out[i] = Vector4f(constants[4 * i], constants[4 * i + 1], constants[4 * i + 2], constants[4 * i + 3]);
}

Vector4f WithW(const Vector3f& v, float w)
{
    return Vector4f(v.x, v.y, v.z, w);
}

// Min, size-inverse and parameters of a probe volume, in that order.
void GetProbeVolumeVectors(const ProbeVolumeData& data, bool enabled, Vector4f (&out)[3])
{
    out[0] = WithW(data.center - data.extents, 0.0f);
    const Vector3f& e = data.extents;
    // Extents near zero would make the divisions below blow up, so such a volume gets the neutral
    // scale of 1. The size is twice the extents, hence 0.5 / e: an extent of 4 gives 1 / 8 =
    // 0.125.
    const bool flat = Dot(e, e) < kZeroExtentSquared;
    out[1] = !enabled || flat ? Vector4f(1.0f, 1.0f, 1.0f, 0.0f) : Vector4f(0.5f / e.x, 0.5f / e.y, 0.5f / e.z, 0.0f);
    out[2] = Vector4f(enabled ? 1.0f : 0.0f, float(data.spaceFlag), data.texelValue, 0.0f);
}

// The eight probe vectors in built-in order from "tovan_SpecCube0_HDR".
void GetReflectionProbeVectors(const ReflectionProbeBlend& blend, Vector4f (&out)[8])
{
    // Each probe fills four consecutive vectors, so the second starts at offset 4, which matches
    // kBuiltinVecSpecCube1HDR = 97 + 4 = 101.
    for (int32_t p = 0; p < 2; ++p)
    {
        const ReflectionProbeSample& side = blend.probes[p];
        out[4 * p] = side.hdr;
        out[4 * p + 1] = WithW(side.boxCenter + side.boxExtents, 1.0f);
        // The spare w carries the blend weight for the first probe and a constant 1 for the
        // second.
        out[4 * p + 2] = WithW(side.boxCenter - side.boxExtents, p == 0 ? blend.blend : 1.0f);
        out[4 * p + 3] = WithW(side.position, side.boxProjection);
    }
}

// Rounds toward minus infinity, so 0.3 gives 4 but -0.3 would give -5. Callers therefore pass a
// magnitude or a positive fade.
int32_t FadeSixteenth(float fade)
{
    return int32_t(std::floor(float(kLODFadeSteps) * fade));
}

// Decides whether a new fade can share the batch of the previous one. A change of mode never can,
// and two zero fades always can. Cross-fades compare by sixteenth: 0.30 and 0.31 both fall in step
// 4 and match, while 0.32 falls in step 5 and does not.
bool IsSameLODFade(float previous, float fade)
{
    const int32_t previousMode = GetLODFadeMode(previous);
    if (previousMode != GetLODFadeMode(fade))
        return false;
    if (previousMode == 0)
        return true;
    // Percentage fades must agree almost exactly; being in the same sixteenth is not enough.
    if (previousMode < 0)
        return std::fabs(previous - fade) <= kPercentageFadeTolerance;
    return FadeSixteenth(previous) == FadeSixteenth(fade);
}
}

void SetBuiltinVector(BuiltinShaderParamValues& builtins, int32_t index, const Vector4f& value)
{
    float* target = builtins.GetVector(index);
    target[0] = value.x;
    target[1] = value.y;
    target[2] = value.z;
    target[3] = value.w;
    // Set on every write, even when the stored value stays the same.
    builtins.changed = 1;
}

void SetBuiltinTexture(BuiltinShaderParamValues& builtins, int32_t slot, uint32_t textureID, int32_t dimension)
{
    BuiltinTextureEnv& env = builtins.textures[slot];
    env.textureID = int32_t(textureID);
    env.dimension = dimension;
    // The third word holds the dimension the shader side requires of the slot (1: any).
    const int32_t required = env.multiplier;
    if (required != kSlotDimensionAny && required != dimension)
        ErrorStringFormat("Error assigning %s texture to %s texture property '%s': Dimensions must match", GetTextureDimensionName(dimension),
                          GetTextureDimensionName(required), GetBuiltinTextureName(slot));
    env.reserved = 0;
    builtins.changed = 1;
}

// ---- LOD fade ------------------------------------------------------------------------------------

Vector4f CalculateLODFadeVector(float fade)
{
    const float magnitude = std::fabs(fade);
    int32_t step = FadeSixteenth(magnitude);
    // A full fade of 1 gives step 16, which is clamped to 15 and yields 0.9375; 0.3 gives step 4
    // and 0.25.
    step = step > kLODFadeSteps - 1 ? kLODFadeSteps - 1 : step;
    return Vector4f(magnitude, float(step) * kLODFadeStep, 0.0f, 0.0f);
}

int32_t GetLODFadeMode(float fade)
{
    // Comparisons ignore the sign of zero, so -0 is "no fade" too.
    if (fade < 0.0f)
        return -1;
    return fade > 0.0f ? 1 : 0;
}

// Each call settles both keywords, so switching from one mode to the other leaves no stale keyword
// and at most one of the two is on.
void SetLODFadeKeywords(ShaderPassContext& context, int32_t mode)
{
    if (mode == -1)
        context.keywords.Enable(kKeywordLODFadePercentage);
    else
        context.keywords.Disable(kKeywordLODFadePercentage);
    if (mode == 1)
        context.keywords.Enable(kKeywordLODFadeCrossfade);
    else
        context.keywords.Disable(kKeywordLODFadeCrossfade);
}

void ApplyLODFade(BuiltinShaderParamValues& builtins, ShaderPassContext& context, float fade)
{
    SetBuiltinVector(builtins, kBuiltinVecLODFade, CalculateLODFadeVector(fade));
    SetLODFadeKeywords(context, GetLODFadeMode(fade));
}

void LODFadeState::Init(BatchStateRecorder& renderer)
{
    batch = &renderer;
    lastValue = 0.0f;
    // This equals the vector for a fade of 0, so the block agrees with lastValue from the start.
    SetBuiltinVector(renderer.GetBuiltins(), kBuiltinVecLODFade, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

void LODFadeState::Set(float fade)
{
    // The direct route writes without a change test, yet still updates lastValue so that a later
    // comparison starts from what the block holds.
    if (batch->RoutesStateDirectly())
    {
        SetBuiltinVector(batch->GetBuiltins(), kBuiltinVecLODFade, CalculateLODFadeVector(fade));
        lastValue = fade;
        return;
    }
    // The comparison is with the last applied fade, not the last requested one, so many small
    // steps cannot drift past a sixteenth unnoticed.
    if (IsSameLODFade(lastValue, fade))
        return;
    // Pending draws were gathered under the old fade, so they must go out before the block
    // changes.
    batch->FlushPendingDraws(kBatchBreakPerObjectState);
    RecordBuiltinVector(*batch, kBuiltinVecLODFade, CalculateLODFadeVector(fade));
    lastValue = fade;
}

// ---- Spherical harmonics -------------------------------------------------------------------------

void SetSHConstants(BuiltinShaderParamValues& builtins, const SphericalHarmonicsL2& sh)
{
    Vector4f vectors[kSHVectorCount];
    GetSHVectors(sh, vectors);
    // The seven vectors occupy consecutive indices, 66 to 72.
    for (int32_t i = 0; i < kSHVectorCount; ++i)
        SetBuiltinVector(builtins, kBuiltinVecSHAr + i, vectors[i]);
}

// Records without flushing; SetSHConstantsBatched is the variant that flushes first.
void RecordSHConstants(BatchStateRecorder& batch, const SphericalHarmonicsL2& sh)
{
    Vector4f vectors[kSHVectorCount];
    GetSHVectors(sh, vectors);
    for (int32_t i = 0; i < kSHVectorCount; ++i)
        RecordBuiltinVector(batch, kBuiltinVecSHAr + i, vectors[i]);
}

void SetSHConstantsBatched(BatchStateRecorder& batch, const SphericalHarmonicsL2& sh)
{
    batch.FlushPendingDraws(kBatchBreakSphericalHarmonics);
    RecordSHConstants(batch, sh);
}

void SHState::Init(BatchStateRecorder& renderer, const void* callerContext)
{
    batch = &renderer;
    context = callerContext;
    current[0].Clear();
    current[1].Clear();
    // Writes the cleared harmonics to the block, so the device state matches the tracker before
    // any draw.
    SetSHConstants(renderer.GetBuiltins(), current[0]);
}

// ---- Probe volumes -------------------------------------------------------------------------------

ProbeVolumeData ProbeVolumeData::MakeDefault(uint32_t default3DTextureID)
{
    const float infinity = std::numeric_limits<float>::infinity();
    ProbeVolumeData data;
    data.textureID = default3DTextureID;
    data.texelValue = 1.0f;
    data.center = Vector3f(0.0f, 0.0f, 0.0f);
    data.extents = Vector3f(infinity, infinity, infinity);
    data.worldToObject.SetIdentity();
    data.spaceFlag = 1;
    return data;
}

void SetProbeVolumeBatched(BatchStateRecorder& batch, const ProbeVolumeData& data, bool enabled)
{
    batch.FlushPendingDraws(kBatchBreakPerObjectState);
    Vector4f vectors[3];
    GetProbeVolumeVectors(data, enabled, vectors);
    // Relies on the minimum, inverse size and parameters having consecutive indices, 108 to 110,
    // in the order the helper returns them.
    for (int32_t i = 0; i < 3; ++i)
        RecordBuiltinVector(batch, kBuiltinVecProbeVolumeMin + i, vectors[i]);
    // The matrix has no helper like the vectors do, so the block and the batch are written
    // separately here and both need the same value.
    batch.GetBuiltins().GetMatrix(kBuiltinMatProbeVolumeWorldToObject) = data.worldToObject;
    batch.RecordMatrix(BuiltinMatrixPropertyID(kBuiltinMatProbeVolumeWorldToObject), data.worldToObject);
    RecordBuiltinTexture(batch, kBuiltinTexProbeVolumeSH, data.textureID, kSlotDimension3D);
}

void ProbeVolumeState::Init(BatchStateRecorder& renderer, const void* callerContext, uint32_t default3DTextureID)
{
    batch = &renderer;
    context = callerContext;
    currentVolume = -1;
    const ProbeVolumeData data = ProbeVolumeData::MakeDefault(default3DTextureID);
    BuiltinShaderParamValues& builtins = renderer.GetBuiltins();
    // Written as a disabled volume: neutral size-inverse, enabled flag 0.
    Vector4f vectors[3];
    // Passing false matters: the default's infinite extents are not flat, and as an enabled volume
    // they would give an inverse size of 0 instead of 1.
    GetProbeVolumeVectors(data, false, vectors);
    for (int32_t i = 0; i < 3; ++i)
        SetBuiltinVector(builtins, kBuiltinVecProbeVolumeMin + i, vectors[i]);
    builtins.GetMatrix(kBuiltinMatProbeVolumeWorldToObject) = data.worldToObject;
    SetBuiltinTexture(builtins, kBuiltinTexProbeVolumeSH, data.textureID, kSlotDimension3D);
}

// ---- Reflection probes ---------------------------------------------------------------------------

void ApplyReflectionProbeVectors(BuiltinShaderParamValues& builtins, const ReflectionProbeBlend& blend)
{
    Vector4f vectors[8];
    GetReflectionProbeVectors(blend, vectors);
    for (int32_t i = 0; i < 8; ++i)
        SetBuiltinVector(builtins, kBuiltinVecSpecCube0HDR + i, vectors[i]);
}

void SetReflectionProbesBatched(BatchStateRecorder& batch, const ReflectionProbeBlend& blend)
{
    // One flush covers all eight vectors and both textures, so a probe change breaks the batch
    // once.
    batch.FlushPendingDraws(kBatchBreakReflectionProbes);
    Vector4f vectors[8];
    GetReflectionProbeVectors(blend, vectors);
    for (int32_t i = 0; i < 8; ++i)
        RecordBuiltinVector(batch, kBuiltinVecSpecCube0HDR + i, vectors[i]);
    RecordBuiltinTexture(batch, kBuiltinTexSpecCube0, uint32_t(blend.probes[0].textureID), kSlotDimensionCube);
    RecordBuiltinTexture(batch, kBuiltinTexSpecCube1, uint32_t(blend.probes[1].textureID), kSlotDimensionCube);
}

void ReflectionProbeState::Init(BatchStateRecorder& renderer, const void* callerContext)
{
    batch = &renderer;
    context = callerContext;
    // Resets the tracked pair first and then writes the block from it, so the two agree; nothing
    // is flushed or recorded.
    current = ReflectionProbeBlend();
    ApplyReflectionProbeVectors(renderer.GetBuiltins(), current);
    SetBuiltinTexture(renderer.GetBuiltins(), kBuiltinTexSpecCube0, uint32_t(current.probes[0].textureID), kSlotDimensionCube);
    SetBuiltinTexture(renderer.GetBuiltins(), kBuiltinTexSpecCube1, uint32_t(current.probes[1].textureID), kSlotDimensionCube);
}

void SetOddNegativeScale(BuiltinShaderParamValues& builtins, uint8_t oddNegativeScale)
{
    // Only w is replaced, because x, y and z of this vector are not this function's to change.
    // That bypasses SetBuiltinVector, so the changed mark has to be set by hand.
    builtins.GetVector(kBuiltinVecWorldTransformParams)[3] = oddNegativeScale != 0 ? -1.0f : 1.0f;
    builtins.changed = 1;
}
