/*
 * Builds the blend, raster, depth and stencil states that mark a light volume's pixels in the
 * stencil buffer, and binds them on the device. Each builder clears its descriptor and fills it
 * without touching the device; one function runs the stencil material's pass, then creates and
 * sets all four states. A separate comparison orders boxes by size.
 */
#include "Runtime/Camera/RenderLoops/LightVolumeStencil.h"
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
enum : uint8_t
{
    kBlendZero = 0,
    kBlendOne = 1,
    kCompareLessEqual = 4,
    kCompareNotEqual = 6,
    kCompareAlways = 8,
    kStencilKeep = 0,
    kStencilInvert = 5,
    kCullOff = 0,
    kWriteAllChannels = 15,
};

// Squared length of the half diagonal, which orders boxes as the length would without a square
// root: extents (1, 2, 2) give 9. A null box counts as size 0.
float SquaredHalfSize(const AABB* box)
{
    if (box == nullptr)
        return 0.0f;
    const Vector3f& e = box->m_Extent;
    const float x = std::fabs(e.x), y = std::fabs(e.y), z = std::fabs(e.z);
    return x * x + y * y + z * z;
}
}

void MakeLightVolumeBlendState(GfxBlendStateDesc& out)
{
    std::memset(&out, 0, sizeof(out));
    for (GfxBlendTargetDesc& target : out.targets)
    {
        target.writeMask = kWriteAllChannels;
        target.sourceColor = target.sourceAlpha = kBlendOne;
        target.destinationColor = target.destinationAlpha = kBlendZero;
    }
    // Only the stencil buffer changes: the light's target keeps its colour.
    out.targets[0].writeMask = 0;
}

void MakeLightVolumeRasterState(GfxRasterStateDesc& out)
{
    std::memset(&out, 0, sizeof(out));
    // Front and back faces must both reach the depth test, since the stencil marking counts on
    // both.
    out.cullMode = kCullOff;
    out.depthClip = 1;
}

void MakeLightVolumeDepthState(GfxDepthStateDesc& out)
{
    std::memset(&out, 0, sizeof(out));
    out.write = 0;
    out.compareFunction = kCompareLessEqual;
}

void MakeLightVolumeStencilState(GfxStencilStateDesc& out, uint32_t stencilBits)
{
    std::memset(&out, 0, sizeof(out));
    out.enabled = 1;
    out.readMask = 0xFF;
    out.writeMask = kLightVolumeStencilBit;
    GfxStencilFaceDesc face;
    // With nonzero bits, pixels whose stencil already equals the full reference, extra bits
    // included, are skipped.
    face.compareFunction = stencilBits != 0 ? kCompareNotEqual : kCompareAlways;
    face.passOperation = kStencilKeep;
    face.failOperation = kStencilKeep;
    // A surface inside a closed convex volume fails only the back face, so the bit flips once; in
    // front of it both faces fail and the flips cancel.
    face.depthFailOperation = kStencilInvert;
    out.front = face;
    out.back = face;
}

int32_t SetLightVolumeStencilState(GfxDevice& device, ShaderPassContext& context, uint32_t stencilBits, uint32_t extraReferenceBits)
{
    // Without its built-in shader the material runs the error shader: the state is set anyway.
    Material* material = Material::GetStencilWriteMaterial();
    const int32_t applied = material != nullptr ? material->SetPass(0, context, 0, true) : -1;

    GfxBlendStateDesc blend;
    MakeLightVolumeBlendState(blend);
    GfxRasterStateDesc raster;
    MakeLightVolumeRasterState(raster);
    GfxDepthStateDesc depth;
    MakeLightVolumeDepthState(depth);
    GfxStencilStateDesc stencil;
    MakeLightVolumeStencilState(stencil, stencilBits);

    // Set after SetPass, so these states replace any the pass has bound.
    device.SetBlendState(device.CreateBlendState(blend));
    device.SetRasterState(device.CreateRasterState(raster));
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetStencilState(device.CreateStencilState(stencil), int(stencilBits | extraReferenceBits));
    return applied;
}

// Strict, so equal sizes compare false both ways, as a sort requires; null boxes go last.
bool ReflectionProbeSizeGreater(const AABB* a, const AABB* b)
{
    return SquaredHalfSize(a) > SquaredHalfSize(b);
}
