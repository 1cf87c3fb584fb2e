// The vertices of one batch of halos: a fan of eight triangles around each halo's centre, faded
// between one and two radii in front of the camera.
#include <cmath>
#include <cstring>
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include "Runtime/Camera/HalosAndFlares/Internal/EffectDrawingCommon.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Rotation.h"

namespace
{
struct HaloVertexRecord
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(HaloVertexRecord) == kHaloVertexStride, "24 bytes per halo vertex");

// The fade by distance, the colour space and the byte order of the device.
uint32_t HaloVertexColor(const HaloEntry& entry, bool linear, bool swapRedBlue)
{
    uint32_t channels[4] = {entry.color.r, entry.color.g, entry.color.b, entry.color.a};
    const float z = entry.viewPosition.z;
    const float s = entry.size;
    // Culling keeps z <= -s, so -z / s lies in [1, 2) here and k in [1, 256).
    if (z > -2.0f * s)
    {
        const int32_t k = int32_t(std::floor(-z * 255.0f / s - 255.0f + 0.5f)) + 1;
        for (uint32_t& c : channels)
            c = (c * uint32_t(k)) >> 8;
    }
    if (linear)
    {
        for (int i = 0; i < 3; ++i)
            channels[i] = effectdrawing::ToByte(effectdrawing::GammaToLinear(float(channels[i]) / 255.0f));
    }
    if (swapRedBlue)
        std::swap(channels[0], channels[2]);
    return channels[0] | channels[1] << 8 | channels[2] << 16 | channels[3] << 24;
}

// The eight ring points (L, BL, B, BR, R, TR, T, TL) and their texture coordinates.
const float kHaloRingX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
const float kHaloRingY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
const float kHaloRingU[8] = {0, 0, 0.5f, 1, 1, 1, 0.5f, 0};
const float kHaloRingV[8] = {0.5f, 0, 0, 0, 0.5f, 1, 1, 1};

// C, C, then (ring point, C) for L, BL, ..., TL and L again, then C: 21 vertices.
void WriteFan(HaloVertexRecord* out, const Vector3f& centre, const Vector3f ring[8], uint32_t color)
{
    const HaloVertexRecord c = {centre.x, centre.y, centre.z, color, 0.5f, 0.5f};
    int n = 0;
    out[n++] = c;
    out[n++] = c;
    for (int i = 0; i <= 8; ++i)
    {
        const int p = i % 8;
        out[n++] = HaloVertexRecord{ring[p].x, ring[p].y, ring[p].z, color, kHaloRingU[p], kHaloRingV[p]};
        out[n++] = c;
    }
    out[n] = c;
}

void FillViewSpace(const HaloEntry& entry, HaloVertexRecord* out, uint32_t color)
{
    const Vector3f& p = entry.viewPosition;
    const float s = entry.size;
    Vector3f ring[8];
    for (int i = 0; i < 8; ++i)
        ring[i] = Vector3f(p.x + kHaloRingX[i] * s, p.y + kHaloRingY[i] * s, p.z);
    WriteFan(out, Vector3f(p.x, p.y, p.z + 0.333f * s), ring, color);
}

void FillWorldSpace(const HaloEntry& entry, const Vector3f& cameraPosition, HaloVertexRecord* out, uint32_t color)
{
    const Vector3f& p = entry.worldPosition;
    const float s = entry.size;
    Vector3f toCamera = cameraPosition - p;
    const float length = Magnitude(toCamera);
    const Vector3f f = length > 0.0f ? toCamera / length : Vector3f(0, 0, 1);
    Matrix3x3f basis;
    if (!LookRotationToMatrix(f, Vector3f(0, 1, 0), basis) && !LookRotationToMatrix(f, Vector3f(1, 0, 0), basis))
        basis.SetIdentity();
    const Vector3f right(basis.Get(0, 0), basis.Get(1, 0), basis.Get(2, 0));
    const Vector3f up(basis.Get(0, 1), basis.Get(1, 1), basis.Get(2, 1));
    Vector3f ring[8];
    for (int i = 0; i < 8; ++i)
        ring[i] = p + right * (kHaloRingX[i] * s) + up * (kHaloRingY[i] * s);
    WriteFan(out, p - f * (0.333f * s), ring, color);
}
}

void FillHaloBatchVertices(const HaloBatch& batch, void* vertices, bool linearColorSpace, bool swapRedBlue)
{
    HaloVertexRecord* out = static_cast<HaloVertexRecord*>(vertices);
    for (int32_t i = 0; i < batch.count; ++i, out += kHaloVertexCount)
    {
        const HaloEntry& entry = batch.entries[i];
        const uint32_t color = HaloVertexColor(entry, linearColorSpace, swapRedBlue);
        if (batch.worldSpace != 0)
            FillWorldSpace(entry, batch.cameraPosition, out, color);
        else
            FillViewSpace(entry, out, color);
    }
}
