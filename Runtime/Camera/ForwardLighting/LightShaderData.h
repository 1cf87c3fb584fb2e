#pragma once
// What a shader sees of a light when it draws an object lit by it: the attenuation curve every
// light model shares, the tests used while lights are gathered, the world-to-light matrix, the
// light keywords, and the built-in values of the forward add pass, the forward base pass and the
// legacy vertex-lit passes, with the scissor helpers used around per-pixel lights.
//
// Threads: the setters write the built-in block and the pass context the caller hands in; they run
// on the thread that renders with that block. Nothing here allocates or looks a name up.
#include <cstdint>
#include "Runtime/Shaders/ShaderPropertySheet.h"

class GfxDevice;
struct ActiveLight;
struct BuiltinShaderParamValues;
struct ForwardLightsBlock;
struct Matrix4x4f;
struct RectInt;
struct Rectf;
struct ShaderPassContext;
struct SharedLightData;
struct TextureBindingInfo;
struct VertexLightRecord;

enum LightRenderMode : int32_t
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

enum LightBakeKind : int32_t
{
    kLightBakeRealtime = 0,
    kLightBakeMixed = 1,
    kLightBakeBaked = 2,
};

// Built-in vector and matrix indices written here (positions in the built-in name tables).
enum LightBuiltinIndex : int32_t
{
    kBuiltinVecVertexLightColor0 = 0,
    kBuiltinVecVertexLightPosition0 = 8,
    kBuiltinVecVertexSpotDirection0 = 16,
    kBuiltinVecVertexLightAtten0 = 24,
    kBuiltinVecVertexLightParams = 32,
    kBuiltinVecWorldSpaceLightPos0 = 34,
    kBuiltinVecLightColor0 = 35,
    kBuiltinVec4LightPosX0 = 78,
    kBuiltinVec4LightPosY0 = 79,
    kBuiltinVec4LightPosZ0 = 80,
    kBuiltinVec4LightAtten0 = 81,
    kBuiltinMatView = 1,
    kBuiltinMatWorldToLight = 15,
};

const int32_t kMaxForwardVertexLights = 4;
const int32_t kMaxVertexLitLights = 8;

// 1 / (1 + 25 x) for x = squared distance / squared range, faded linearly to 0 between
// x = 0.8² and 1 (both constants in single precision, so that x = 1 gives exactly 0).
float EvaluateLightAttenuation(float x);
// The same law without the fade, four lights at once: 1 / (25 / r² × d² + 1).
void EvaluateLightAttenuation4(const float squaredDistances[4], const float squaredRanges[4], float out[4]);
// 0 for auto, +1000 for important, -1000 for not important (and 0 for unknown modes).
float GetLightImportanceBias(int32_t renderMode);
// A spot needs a range and a spot angle of at least 0.001, a point light a range of 1e-8.
bool HasValidLightVolume(const SharedLightData& light);
// From the baked lightmapping mask (a stored 0 counts as realtime); area lights are baked.
LightBakeKind GetLightBakeKind(const SharedLightData& light);
inline bool IsNonZero(int32_t value) { return value != 0; }

// The light's direction of travel and position, from its local-to-world matrix.
void GetLightWorldDirection(const SharedLightData& light, float out[3]);
void GetLightWorldPosition(const SharedLightData& light, float out[3]);

// A texture property's names: the name and its "_ST", "_TexelSize" and "_HDR" companions. Made
// in place and kept, from texts that live as long as the process: names made before the name
// registry exists are resolved later from the texts.
struct TexturePropertyNamesOf
{
    TexturePropertyNamesOf(const char* name, const char* scaleOffset, const char* texelSize, const char* hdr);
    TexturePropertyNamesOf(const TexturePropertyNamesOf&) = delete;
    TexturePropertyNamesOf& operator=(const TexturePropertyNamesOf&) = delete;
    TexturePropertyNames names;
};

// The record's cookie as a texture binding; false without a cookie.
bool GetActiveLightCookie(const ActiveLight& light, TextureBindingInfo& out);

// Writes the matrix for spot, point and cookie directional lights; other lights leave it as it was.
void CalculateWorldToLightMatrix(const SharedLightData& light, Matrix4x4f& out);
// Clears the five light keywords and sets the light's own (none for area lights).
void SetLightKeywords(const SharedLightData& light, ShaderPassContext& context);
// "_LightColor0" = record colour × scale; "_LightTexture0" = the cookie, or by type the default
// spot cookie or the attenuation texture. A missing texture leaves the property as it was.
void SetLightColorAndTexture(const SharedLightData& light, BuiltinShaderParamValues& builtins, ShaderPassContext& context,
                             const TextureBindingInfo* cookie, const TextureBindingInfo* defaultSpotCookie,
                             const TextureBindingInfo* attenuation, float scale);
// Everything the forward add pass reads of one per-pixel light.
void SetupForwardAddLight(const SharedLightData& light, BuiltinShaderParamValues& builtins, ShaderPassContext& context,
                          const TextureBindingInfo* cookie, const TextureBindingInfo* defaultSpotCookie,
                          const TextureBindingInfo* attenuation, float scale);
// The base pass's four vertex lights and its main light (zero colour and position without one).
void SetupForwardBaseLights(const ForwardLightsBlock& block, BuiltinShaderParamValues& builtins, ShaderPassContext& context,
                            const TextureBindingInfo* defaultSpotCookie, const TextureBindingInfo* attenuation);
// The eight-light arrays of the vertex-lit passes, in view space; count is clamped to 0..8.
void SetupVertexLitLights(int32_t count, const VertexLightRecord* records, BuiltinShaderParamValues& builtins, ShaderPassContext& context);
void SetupVertexLitLightsFromBlock(const ForwardLightsBlock& block, BuiltinShaderParamValues& builtins, ShaderPassContext& context);

// The light's screen rectangle (the eye's own when perEye) in viewport pixels as the device
// scissor; addOrigin shifts it by the viewport's origin.
void SetLightScissorRect(const Rectf* rects, bool perEye, int32_t eye, const RectInt& viewport, bool addOrigin, GfxDevice& device);
// Restores a saved scissor state: the rectangle when enabled, else no scissor.
void SetScissorEnabled(bool enabled, const RectInt& rect, GfxDevice& device);
