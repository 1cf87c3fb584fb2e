// The quads of a flare's elements and the atlas rectangles of the texture layouts.
#include "Runtime/Camera/HalosAndFlares/FlareGeometry.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/Internal/EffectDrawingCommon.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Rotation.h"

namespace
{
struct FlareVertexRecord
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(FlareVertexRecord) == kFlareVertexStride, "24 bytes per flare vertex");

const uint32_t kLayout0Images = 5;
const uint32_t kLayout1Images = 11;
// Grids wider than this are not meaningful atlases; the bound keeps n * n in range.
const int64_t kMaxGridCells = 4096;

FlareImageRect InsetRect(float x0, float x1, float y0, float y1, float hx, float hy)
{
    return FlareImageRect{x0 + hx, x1 - hx, y0 + hy, y1 - hy};
}

FlareImageRect Layout0(uint32_t k, float hx, float hy)
{
    if (k == 0)
        return InsetRect(0.0f, 1.0f, 0.0f, 0.5f, hx, hy);
    const float c = float((k - 1) % 2);
    const float r = float((k - 1) / 2);
    return InsetRect(0.5f * c, 0.5f * (c + 1), 0.5f + 0.25f * r, 0.5f + 0.25f * (r + 1), hx, hy);
}

FlareImageRect Layout1(uint32_t k, float hx, float hy)
{
    // The three large images have no inset at their left and top edges.
    if (k == 0)
        return FlareImageRect{0.0f, 1.0f - hx, 0.0f, 0.5f - hy};
    if (k == 1)
        return FlareImageRect{0.0f, 0.5f - hx, 0.5f, 0.75f - hy};
    if (k == 2)
        return FlareImageRect{0.0f, 0.5f - hx, 0.75f, 1.0f - hy};
    const float c = float((k - 3) % 2);
    const float r = float((k - 3) / 2);
    return InsetRect(0.5f + 0.25f * c, 0.5f + 0.25f * (c + 1), 0.5f + 0.125f * r, 0.5f + 0.125f * (r + 1), hx, hy);
}

uint32_t ElementColor(const FlareDrawRecord& record, const FlareElement& element, float b)
{
    ColorRGBAf c = element.m_Color;
    if (element.m_UseLightColor)
    {
        c = ColorRGBAf(c.r * record.sourceColor.r, c.g * record.sourceColor.g, c.b * record.sourceColor.b, c.a * record.sourceColor.a);
        if (element.m_Fade)
            c = ColorRGBAf(c.r * b, c.g * b, c.b * b, c.a * b);
    }
    else
        c = ColorRGBAf(c.r * b, c.g * b, c.b * b, c.a * b);
    uint32_t bytes[4] = {effectdrawing::ToByte(c.r), effectdrawing::ToByte(c.g), effectdrawing::ToByte(c.b), effectdrawing::ToByte(c.a)};
    if (record.linearColorSpace)
    {
        for (int i = 0; i < 3; ++i)
            bytes[i] = effectdrawing::ToByte(effectdrawing::GammaToLinear(float(bytes[i]) / 255.0f));
    }
    if (record.swapRedBlue)
        std::swap(bytes[0], bytes[2]);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
}

// The quad's right and up axes in world space for a stereo camera.
void StereoAxes(const FlareDrawRecord& record, const Vector3f& p, bool rotate, Vector3f& right, Vector3f& up)
{
    const Matrix4x4f& m = record.cameraToWorld;
    const Vector3f cameraPosition(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    const Vector3f cameraUp(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
    const Vector3f forward = cameraPosition - p;
    Matrix3x3f basis;
    const Vector3f hint = rotate ? Vector3f(0, 1, 0) : cameraUp;
    if (!LookRotationToMatrix(forward, hint, basis) && !LookRotationToMatrix(forward, rotate ? Vector3f(1, 0, 0) : cameraUp, basis))
        basis.SetIdentity();
    right = Vector3f(basis.Get(0, 0), basis.Get(1, 0), basis.Get(2, 0));
    up = Vector3f(basis.Get(0, 1), basis.Get(1, 1), basis.Get(2, 1));
}
}

FlareImageRect GetFlareImageRect(int32_t layout, uint32_t image, float hx, float hy)
{
    // Image indices come from files: an index past the layout's images would read outside the
    // texture, so it is clamped to the last image.
    if (layout == 0)
        return Layout0(std::min(image, kLayout0Images - 1), hx, hy);
    if (layout == 1)
        return Layout1(std::min(image, kLayout1Images - 1), hx, hy);
    const int64_t n = std::clamp(int64_t(layout) - 1, int64_t(1), kMaxGridCells);
    const uint32_t k = uint32_t(std::min(int64_t(image), n * n - 1));
    const float c = float(k % uint32_t(n));
    const float r = float(k / uint32_t(n));
    const float cells = float(n);
    return InsetRect(c / cells, (c + 1) / cells, r / cells, (r + 1) / cells, hx, hy);
}

float FlareLinearToGamma(float i)
{
    if (!(i > 0.0f))
        return 0.0f;
    if (i <= 0.0031308f)
        return 12.92f * i;
    if (i < 1.0f)
        return 1.055f * std::pow(i, 1.0f / 2.4f) - 0.055f;
    if (i == 1.0f)
        return 1.0f;
    return std::pow(i, 1.0f / 2.2f);
}

void WriteFlareVertices(const FlareDrawRecord& record, void* vertices)
{
    Vector3f source;
    if (record.directional)
    {
        const Vector3f d = record.position * -record.directionalDistance;
        source = record.worldToCamera.MultiplyVector3(d);
    }
    else
        source = record.worldToCamera.MultiplyPoint3(record.position);
    const float x = source.x, y = source.y, z = source.z;
    const float len = std::sqrt(x * x + y * y);
    const float dx = len > 0.00001f ? x / len : 1.0f;
    const float dy = len > 0.00001f ? y / len : 0.0f;
    float i = record.intensity;
    if (record.useFog)
    {
        const float f = record.fogDensity * z;
        i *= std::exp(-(f * f));
    }
    const float b = FlareLinearToGamma(i);

    FlareVertexRecord* out = static_cast<FlareVertexRecord*>(vertices);
    for (uint32_t e = 0; e < record.elementCount; ++e, out += kFlareVerticesPerElement)
    {
        const FlareElement& element = record.elements[e];
        const FlareImageRect rect = GetFlareImageRect(record.textureLayout, element.m_ImageIndex, record.halfTexelX, record.halfTexelY);
        const float u0 = rect.x0, u1 = rect.x1, v0 = 1.0f - rect.y0, v1 = 1.0f - rect.y1;
        float s = z * element.m_Size * 0.01f;
        if (element.m_Zoom)
            s *= i;
        const float a = element.m_Rotate ? 1.4f * s * dx : s;
        const float bb = element.m_Rotate ? 1.4f * s * dy : s;
        const uint32_t color = ElementColor(record, element, b);
        const float p = element.m_Position;
        const Vector3f c((1.0f - p) * x, (1.0f - p) * y, z);
        if (!record.stereo)
        {
            out[0] = FlareVertexRecord{c.x - a, c.y - bb, z, color, u1, v0};
            out[1] = FlareVertexRecord{c.x + bb, c.y - a, z, color, u0, v0};
            out[2] = FlareVertexRecord{c.x + a, c.y + bb, z, color, u0, v1};
            out[3] = FlareVertexRecord{c.x - bb, c.y + a, z, color, u1, v1};
            continue;
        }
        const Vector3f world = record.cameraToWorld.MultiplyPoint3(c);
        Vector3f right, up;
        StereoAxes(record, world, element.m_Rotate, right, up);
        const Vector3f corners[4] = {world - right * a - up * bb, world + right * bb - up * a, world + right * a + up * bb, world - right * bb + up * a};
        const float us[4] = {u0, u1, u1, u0};
        const float vs[4] = {v0, v0, v1, v1};
        for (int k = 0; k < 4; ++k)
            out[k] = FlareVertexRecord{corners[k].x, corners[k].y, corners[k].z, color, us[k], vs[k]};
    }
}
