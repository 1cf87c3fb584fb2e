#pragma once
// What the pixel tests that draw packed shaders on the GL device share: a shader packed from the
// test shader sources and read back as a player reads it, textures to sample and a cube to draw.
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Math/Vector3f.h"

class ComputeShader;
class GfxDevice;
class GfxDeviceGLES;
class Shader;
namespace shaderpack
{
struct PackedShader;
}

namespace glpixeltest
{
// The packed shader as a player reads it: written, read back with the device current (which picks
// the device's programs), then awoken (which builds it for the device). Null when it cannot be
// packed or read.
Shader* LoadPackedShader(const char* description);
// The same for a shader packed by the caller; `packed` must outlive the call.
Shader* ReadBackPackedShader(shaderpack::PackedShader& packed);
// The project's built-in skinning compute shader, packed and read back as a player reads it, in
// memory under the built-in resources' identifier of its table name (the persistent and built-in
// resource managers are made when missing) and awoken for the current device, so that the device's
// compute skinning finds it by name. Null when it cannot be packed or read.
ComputeShader* InstallBuiltinSkinningShader();
// The same for a shader of the built-in resources' table (for example "Internal-Clear.shader"),
// packed from `description`, so that the engine's built-in lookup finds it.
Shader* InstallBuiltinShader(const char* resourceName, const char* description);
// RGBA8 texels (width x height, rows packed) uploaded as a 2D texture with one mip level.
TextureID UploadRGBA8Texture(GfxDevice& device, const uint8_t* texels, int32_t width, int32_t height);
// One white RGBA8 texel uploaded as a 2D texture.
TextureID UploadWhiteTexel(GfxDevice& device);
// A unit cube around the origin: per face four vertices with the face's normal and two triangles,
// clockwise seen from outside (the engine's front faces). Appends to the arrays.
void UnitCubeGeometry(std::vector<Vector3f>& positions, std::vector<Vector3f>& normals, std::vector<uint16_t>& indices);
// The whole test surface as viewport, with identity projection, view and world matrices (the view
// is set after the projection: setting it recomputes the view-projection product).
void SetIdentityView(GfxDeviceGLES& device);
}
