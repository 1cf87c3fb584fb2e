#pragma once
// The built-in shader values that describe one drawn object's lighting environment (spherical
// harmonics, light probe proxy volume, reflection probe pair, LOD cross-fade, odd negative
// scale), written straight into a device's built-in value block or, through a batch renderer,
// also recorded for the batch; with the per-job trackers that skip unchanged values.
//
// Threads: each render job has its own value block, batch renderer and trackers.
#include <cstdint>
#include "Runtime/Camera/ReflectionProbeBlend.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

struct BuiltinShaderParamValues;
struct ShaderPassContext;

// Built-in value indices set here.
enum PerObjectBuiltinIndex : int32_t
{
    kBuiltinVecWorldTransformParams = 37,
    kBuiltinVecProbesOcclusion = 46,
    kBuiltinVecLightShadowBias = 52,
    kBuiltinVecLODFade = 63,
    kBuiltinVecSHAr = 66,
    kBuiltinVecSpecCube0HDR = 97,
    kBuiltinVecSpecCube1HDR = 101,
    kBuiltinVecProbeVolumeMin = 108,
    kBuiltinVecProbeVolumeSizeInv = 109,
    kBuiltinVecProbeVolumeParams = 110,
    kBuiltinMatProbeVolumeWorldToObject = 18,
    kBuiltinTexSpecCube0 = 20,
    kBuiltinTexSpecCube1 = 21,
    kBuiltinTexProbeVolumeSH = 22,
};

// Property ids of built-in values in a recorded property sheet.
inline int32_t BuiltinVectorPropertyID(int32_t index) { return int32_t(0x40000000u | uint32_t(index)); }
inline int32_t BuiltinMatrixPropertyID(int32_t index) { return int32_t(0x80000000u | uint32_t(index)); }
inline int32_t BuiltinTexturePropertyID(int32_t index) { return int32_t(0xC0000000u | uint32_t(index)); }


// Texture dimension codes the built-in slots use (the shader code's texture dimension values;
// named here because two headers define that enum and cannot meet in one unit).
const int32_t kSlotDimensionAny = 1;
const int32_t kSlotDimension2D = 2;
const int32_t kSlotDimension3D = 3;
const int32_t kSlotDimensionCube = 4;
// "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray" (the shader code's names).
const char* GetTextureDimensionName(int32_t dimension);

// Labels of the flushes these values cause.
enum BatchBreakCause : int32_t
{
    kBatchBreakPerObjectState = 1,
    kBatchBreakSphericalHarmonics = 16,
    kBatchBreakReflectionProbes = 17,
};

// The flush-and-record side of a batch renderer: pending draws are flushed before a recorded
// change, and recorded values go to the batch's property sheet under their property ids.
class BatchStateRecorder
{
public:
    explicit BatchStateRecorder(BuiltinShaderParamValues& builtins) : m_Builtins(builtins) {}
    virtual ~BatchStateRecorder() = default;
    BuiltinShaderParamValues& GetBuiltins() { return m_Builtins; }
    // Whether values go to the device only (nothing recorded, no change tests).
    virtual bool RoutesStateDirectly() const { return false; }
    virtual void FlushPendingDraws(int32_t cause) = 0;
    virtual void RecordVector(int32_t propertyID, const Vector4f& value) = 0;
    virtual void RecordMatrix(int32_t propertyID, const Matrix4x4f& value) = 0;
    virtual void RecordTexture(int32_t propertyID, uint32_t textureID, int32_t dimension) = 0;

private:
    BuiltinShaderParamValues& m_Builtins;
};

// Stores the texture in the slot; logs when the slot requires another dimension (the assignment
// stands).
void SetBuiltinTexture(BuiltinShaderParamValues& builtins, int32_t slot, uint32_t textureID, int32_t dimension);
void SetBuiltinVector(BuiltinShaderParamValues& builtins, int32_t index, const Vector4f& value);

// ---- LOD fade --------------------------------------------------------------------------------
// (|f|, min(floor(16 |f|), 15) / 16, 0, 0).
Vector4f CalculateLODFadeVector(float fade);
// -1 percentage, 1 cross-fade, 0 (either zero) none.
int32_t GetLODFadeMode(float fade);
void SetLODFadeKeywords(ShaderPassContext& context, int32_t mode);
void ApplyLODFade(BuiltinShaderParamValues& builtins, ShaderPassContext& context, float fade);

struct LODFadeState
{
    BatchStateRecorder* batch = nullptr;
    float lastValue = 0.0f;

    void Init(BatchStateRecorder& renderer);
    // Flushes and records only when the fade changed beyond its sixteenths (or sign class).
    void Set(float fade);
};

// ---- Spherical harmonics ----------------------------------------------------------------------
void SetSHConstants(BuiltinShaderParamValues& builtins, const SphericalHarmonicsL2& sh);
void RecordSHConstants(BatchStateRecorder& batch, const SphericalHarmonicsL2& sh);
void SetSHConstantsBatched(BatchStateRecorder& batch, const SphericalHarmonicsL2& sh);

struct SHState
{
    BatchStateRecorder* batch = nullptr;
    const void* context = nullptr;
    SphericalHarmonicsL2 current[2];

    void Init(BatchStateRecorder& renderer, const void* callerContext);
};

// ---- Light probe proxy volumes ----------------------------------------------------------------
struct ProbeVolumeData
{
    uint32_t textureID;
    float texelValue;
    Vector3f center;
    Vector3f extents;
    Matrix4x4f worldToObject;
    uint8_t spaceFlag;

    // The default 3D texture, texel value 1, centre 0, infinite extents, identity, space flag 1.
    static ProbeVolumeData MakeDefault(uint32_t default3DTextureID);
};

void SetProbeVolumeBatched(BatchStateRecorder& batch, const ProbeVolumeData& data, bool enabled);

struct ProbeVolumeState
{
    BatchStateRecorder* batch = nullptr;
    const void* context = nullptr;
    int16_t currentVolume = -1;

    // Applies the default volume straight to the device block.
    void Init(BatchStateRecorder& renderer, const void* callerContext, uint32_t default3DTextureID);
};

// ---- Reflection probes ------------------------------------------------------------------------
void ApplyReflectionProbeVectors(BuiltinShaderParamValues& builtins, const ReflectionProbeBlend& blend);
void SetReflectionProbesBatched(BatchStateRecorder& batch, const ReflectionProbeBlend& blend);

struct ReflectionProbeState
{
    BatchStateRecorder* batch = nullptr;
    const void* context = nullptr;
    ReflectionProbeBlend current = ReflectionProbeBlend();

    void Init(BatchStateRecorder& renderer, const void* callerContext);
};

// w of the world transform parameters: -1 for an odd negative scale, else 1.
void SetOddNegativeScale(BuiltinShaderParamValues& builtins, uint8_t oddNegativeScale);
