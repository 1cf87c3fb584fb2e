/*
 * Turns a screen rectangle and a texture into a quad or a nine-slice grid and draws it with a
 * material. The public draw calls all end in DrawGUITextureWithFrame, which has
 * BuildGUITextureGeometry fill and release a chunk of the dynamic vertex buffer, writes the
 * texture, rectangle, frame and radius into the material, then draws that chunk for the chosen
 * passes. Corners are snapped through the GUI matrix state set by SetGUIMatrix, so that state must
 * be current before a draw. The default material is created on demand and remembered until
 * ForgetGUITextureDefaultMaterial.
 */
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/GUI/GUIVertexFormat.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

namespace
{
// Hidden, not saved, not editable: a runtime material of the engine's own.
const uint32_t kGUIMaterialHideFlags = 61;

// The member initialisers are the reset state: ResetGUIMatrix simply assigns a fresh instance. The
// flag must always be updated together with the matrix, because the snapping functions trust it
// and then ignore both matrices.
struct GUIMatrixState
{
    Matrix4x4f matrix = IdentityMatrix();
    Matrix4x4f inverse = IdentityMatrix();
    bool isIdentity = true;
};
GUIMatrixState s_GUIMatrix;

struct StaticGUITexturePropertyNames : GUITexturePropertyNames
{
    StaticGUITexturePropertyNames()
    {
        mainTex.Init("_MainTex");
        mainTexST.Init("_MainTex_ST");
        mainTexTexelSize.Init("_MainTex_TexelSize");
        mainTexHDR.Init("_MainTex_HDR");
        rect.Init("_Rect");
        borderWidths.Init("_BorderWidths");
        cornerRadius.Init("_CornerRadius");
        pixelScale.Init("_PixelScale");
    }
};
StaticGUITexturePropertyNames s_PropertyNames;

// Filled together by GetGUITextureDefaultMaterial. If the material reference resolves to null, the
// next request builds the material again.
PPtr<Material> s_DefaultMaterial;
PPtr<Shader> s_DefaultShader;

// Halves go upwards for either sign: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3. The rounding direction therefore does not flip at zero.
inline float Nearest(float value) { return std::floor(value + 0.5f); }

// The point as (x, y, 1): x' = m00 x + m01 y + m02 + m03, y' likewise with row 1.
inline Vector2f TransformGUIPoint(const Matrix4x4f& m, float x, float y)
{
    return Vector2f(m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 2) + m.Get(0, 3), m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 2) + m.Get(1, 3));
}

// A power of two has a single bit set, so 16 & 15 is 0 while 24 & 23 is 16. The first test keeps
// out 0, which would pass the bit test.
inline bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

// Both sizes are taken at the mip level the limit selects: data 100 in 128 with limit 1 gives 50 /
// 64 = 0.78125. A GPU size shifted down to 0 answers 1 instead of dividing by zero.
float ScaleFactor(int dataSize, int gpuSize, int limit)
{
    const int gpu = gpuSize >> limit;
    return gpu < 1 ? 1.0f : float(dataSize >> limit) / float(gpu);
}

// What every form of the draw shares once the borders and frame properties are known.
void DrawGUITextureWithFrame(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, const GUITextureBorders& borders, float borderScale,
    float cornerRadius, uint32_t color, const Vector4f& borderWidths, Material* material, int32_t pass)
{
    // Requested before the texture check and even when the caller brings a material, so the first
    // draw of any kind tries to create it.
    Material* defaultMaterial = GetGUITextureDefaultMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    // Exchanges the red and blue bytes and leaves green and alpha in place: 0x80112233 becomes
    // 0x80332211.
    if (GetGraphicsCaps().hasSwappedColorByteOrder)
        color = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    int triangles = 0;
    if (!BuildGUITextureGeometry(vbo, screenRect, *texture, sourceRect, borders, borderScale, color, chunk, triangles))
        return;

    if (material == nullptr)
        material = defaultMaterial;
    // Reached with null only when the caller gave no material and the default shader was not
    // found. The chunk is already released by then, so returning just leaves it undrawn.
    if (material == nullptr)
        return;
    // The properties below are written into the material itself and stay there after the call.
    material->EnsureBuilt();
    material->UnshareMaterialData();
    if (SharedMaterialData* data = material->GetSharedMaterialData())
        data->ClearCachedPassStates();

    const GUITexturePropertyNames& names = s_PropertyNames;
    material->SetTexture(names.mainTex, texture);
    const Vector2f mainTexScale = GUITextureMainTexScale(*texture);
    const float scale[2] = {mainTexScale.x, mainTexScale.y};
    const float offset[2] = {0.0f, 0.0f};
    material->SetTextureScaleAndOffset(names.mainTex, scale, offset);

    // Negative (and NaN) sizes count as 0, so every clamp below has an ordered range.
    const float width = screenRect.width > 0.0f ? screenRect.width : 0.0f;
    const float height = screenRect.height > 0.0f ? screenRect.height : 0.0f;
    material->SetVector(names.rect, Vector4f(screenRect.x, screenRect.y, width, height));
    // The radius is at most half the shorter side, which keeps width - radius and height - radius
    // at 0 or more. The border clamps below need that, since std::clamp is undefined when the
    // upper bound lies below the lower one. For a 100 by 40 rectangle a radius of 30 becomes 20,
    // and the borders may reach 80 across and 20 down.
    const float radius = std::clamp(cornerRadius, 0.0f, std::min(width, height) * 0.5f);
    // With all four widths zero the frame takes the full width and height, so it spans the whole
    // rectangle rather than vanishing.
    Vector4f frame(width, height, width, height);
    if (!(borderWidths.x == 0.0f && borderWidths.y == 0.0f && borderWidths.z == 0.0f && borderWidths.w == 0.0f))
        frame = Vector4f(std::clamp(borderWidths.x, 0.0f, width - radius), std::clamp(borderWidths.y, 0.0f, height - radius),
            std::clamp(borderWidths.z, 0.0f, width - radius), std::clamp(borderWidths.w, 0.0f, height - radius));
    material->SetVector(names.borderWidths, frame);
    material->SetFloat(names.cornerRadius, radius);

    const int32_t passCount = material->GetPassCount();
    // A negative pass gets through here and selects every pass below. The material's properties
    // have already been changed when this error is reported.
    if (pass >= passCount)
    {
        ErrorStringFormat("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass, material->GetName(), passCount);
        return;
    }
    void* declaration = GetGUIVertexDeclaration(device);
    for (int32_t i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && pass != i)
            continue;
        // A result of -1 means there is nothing to draw with for this pass, so it is skipped and
        // the loop goes on. Otherwise the result is the set of channels handed to the draw.
        const int32_t channels = material->SetPass(i, GetDefaultPassContext(), 0, true);
        if (channels != -1)
            vbo.DrawChunk(chunk, uint32_t(channels), kGUIVertexChannelMask, declaration);
    }
}
}

const GUITexturePropertyNames& GetGUITexturePropertyNames()
{
    return s_PropertyNames;
}

// The caller supplies the inverse and it is not checked against the matrix; a mismatched pair
// would move snapped points away from where they belong.
void SetGUIMatrix(const Matrix4x4f& matrix, const Matrix4x4f& inverse)
{
    s_GUIMatrix.matrix = matrix;
    s_GUIMatrix.inverse = inverse;
    // A matrix within this tolerance of the identity counts as the identity, so snapping then
    // rounds directly in GUI pixels.
    s_GUIMatrix.isIdentity = matrix.IsIdentity(0.00001f);
}

const Matrix4x4f& GetGUIMatrix()
{
    return s_GUIMatrix.matrix;
}

void ResetGUIMatrix()
{
    s_GUIMatrix = GUIMatrixState();
}

Rectf GUIPixelAlignRect(const Rectf& rect)
{
    if (s_GUIMatrix.isIdentity)
    {
        // Edges are rounded, not the size, so rectangles that share an edge still meet. With x
        // 10.3 and width 5.4 the edges 10.3 and 15.7 become 10 and 16, giving width 6, where
        // rounding the width alone would give 5.
        const float x0 = Nearest(rect.x), y0 = Nearest(rect.y);
        const float x1 = Nearest(rect.x + rect.width), y1 = Nearest(rect.y + rect.height);
        return Rectf(x0, y0, x1 - x0, y1 - y0);
    }
    // Two opposite corners go to device pixels, are rounded there and come back, so the result is
    // again in GUI pixels. At a scale of 2, x 1.3 becomes 2.6, rounds to 3 and returns as 1.5.
    const Vector2f a = TransformGUIPoint(s_GUIMatrix.matrix, rect.x, rect.y);
    const Vector2f b = TransformGUIPoint(s_GUIMatrix.matrix, rect.x + rect.width, rect.y + rect.height);
    const Vector2f first = TransformGUIPoint(s_GUIMatrix.inverse, Nearest(a.x), Nearest(a.y));
    const Vector2f second = TransformGUIPoint(s_GUIMatrix.inverse, Nearest(b.x), Nearest(b.y));
    return Rectf(first.x, first.y, second.x - first.x, second.y - first.y);
}

Vector2f GUIPixelAlignPoint(const Vector2f& point)
{
    if (s_GUIMatrix.isIdentity)
        return Vector2f(Nearest(point.x), Nearest(point.y));
    const Vector2f device = TransformGUIPoint(s_GUIMatrix.matrix, point.x, point.y);
    return TransformGUIPoint(s_GUIMatrix.inverse, Nearest(device.x), Nearest(device.y));
}

Material* GetGUITextureDefaultMaterial()
{
    if (Material* material = s_DefaultMaterial.Get())
        return material;
    // A missing mapper or shader stores nothing, so a later call tries again and succeeds once the
    // shader can be found.
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kGUIMaterialHideFlags);
    s_DefaultMaterial = PPtr<Material>(material);
    s_DefaultShader = PPtr<Shader>(shader);
    return material;
}

Shader* GetGUITextureDefaultShader()
{
    // The material is requested first because that call is what fills the shader reference.
    return GetGUITextureDefaultMaterial() != nullptr ? s_DefaultShader.Get() : nullptr;
}

void ForgetGUITextureDefaultMaterial()
{
    s_DefaultMaterial = PPtr<Material>();
    s_DefaultShader = PPtr<Shader>();
}

// Padding matters only for a 2D texture with a side that is not a power of two and that may not
// keep such a size. Data of 100 by 50 held in 128 by 64 gives 0.78125 on both axes.
Vector2f GUITextureMainTexScale(const Texture& texture)
{
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    if (texture.GetDimension() != kTexDim2D || (IsPowerOfTwo(width) && IsPowerOfTwo(height)) || texture.IsNonPowerOfTwoAllowed() ||
        texture.GetUsageMode() == 6)
        return Vector2f(1.0f, 1.0f);
    // The master limit applies only to textures with mipmaps; the others are measured at full
    // size.
    const int limit = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    return Vector2f(ScaleFactor(width, texture.GetGPUWidth(), limit), ScaleFactor(height, texture.GetGPUHeight(), limit));
}

bool BuildGUITextureGeometry(DynamicVBO& vbo, const Rectf& screenRect, const Texture& texture, const Rectf& sourceRect, const GUITextureBorders& borders,
    float borderScale, uint32_t color, DynamicVBOChunk& chunk, int& triangles)
{
    const Vector2f texel = texture.GetTexelSize();
    // The share of the texture coordinate range that the data fills: 100 texels at a texel size of
    // 1/128 give 0.78125. Source rectangles are fractions of the data, so they are scaled by it
    // and stay out of the padding.
    const float su = float(texture.GetDataWidth()) * texel.x;
    const float sv = float(texture.GetDataHeight()) * texel.y;
    const Rectf snapped = GUIPixelAlignRect(screenRect);
    const float x0 = snapped.x, y0 = snapped.y;
    const float x1 = snapped.x + snapped.width, y1 = snapped.y + snapped.height;
    const float u0 = su * sourceRect.x, u1 = su * (sourceRect.x + sourceRect.width);
    const float vB = sv * sourceRect.y, vT = sv * (sourceRect.y + sourceRect.height);

    if (!borders.AnyNonZero())
    {
        if (!vbo.GetChunk(sizeof(GUIVertex), 4, 6, kDynamicVBOTriangles, chunk))
            return false;
        GUIVertex* v = static_cast<GUIVertex*>(chunk.vertices);
        // With y down, y1 is the bottom edge and takes the lower v, which keeps the image upright.
        v[0] = GUIVertex{x0, y1, 0.0f, color, u0, vB};
        v[1] = GUIVertex{x1, y1, 0.0f, color, u1, vB};
        v[2] = GUIVertex{x0, y0, 0.0f, color, u0, vT};
        v[3] = GUIVertex{x1, y0, 0.0f, color, u1, vT};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(quad, quad + 6, chunk.indices);
        vbo.ReleaseChunk(chunk, 4, 6);
        triangles = 2;
        return true;
    }

    // The inner grid lines are snapped as well, so borders also end on whole device pixels. Point
    // a is the left and bottom pair, b the right and top pair.
    const Vector2f a = GUIPixelAlignPoint(Vector2f(x0 + float(borders.left), y1 - float(borders.bottom)));
    const Vector2f b = GUIPixelAlignPoint(Vector2f(x1 - float(borders.right), y0 + float(borders.top)));
    // The border scale changes only how many texels a border samples, not its size on screen. A
    // left border of 10 with scale 2 and texel size 1/64 spans 10 GUI pixels but 20 texels, a u
    // step of 0.3125.
    const float ku = borderScale * texel.x, kv = borderScale * texel.y;
    const float columns[4] = {x0, a.x, b.x, x1};
    const float us[4] = {u0, u0 + float(borders.left) * ku, u1 - float(borders.right) * ku, u1};
    const float rows[4] = {y1, a.y, b.y, y0};
    const float vs[4] = {vB, vB + float(borders.bottom) * kv, vT - float(borders.top) * kv, vT};
    if (!vbo.GetChunk(sizeof(GUIVertex), 16, 54, kDynamicVBOTriangles, chunk))
        return false;
    WriteNineSliceGrid(static_cast<GUIVertex*>(chunk.vertices), chunk.indices, columns, rows, us, vs, color);
    vbo.ReleaseChunk(chunk, 16, 54);
    triangles = 18;
    return true;
}

// The border scale sits between top and bottom here but after bottom in DrawGUITextureFullSource.
// Numbers convert silently between int and float, so arguments in the wrong order still compile.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t left, int32_t right, int32_t top, float borderScale,
    int32_t bottom, uint32_t color, Material* material, int32_t pass)
{
    DrawGUITextureWithFrame(screenRect, texture, sourceRect, GUITextureBorders{left, right, top, bottom}, borderScale, 0.0f, color, Vector4f(0.0f, 0.0f, 0.0f, 0.0f),
        material, pass);
}

void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, uint32_t color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 1.0f, 0, color, material, pass);
}

void DrawGUITextureFullSource(const Rectf& screenRect, Texture* texture, int32_t left, int32_t right, int32_t top, int32_t bottom, float borderScale,
    uint32_t color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), left, right, top, borderScale, bottom, color, material, pass);
}

void DrawGUITextureRounded(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t left, int32_t right, int32_t top, float borderScale,
    float cornerRadius, int32_t bottom, uint32_t color, const Vector4f& borderWidths, Material* material, int32_t pass)
{
    DrawGUITextureWithFrame(screenRect, texture, sourceRect, GUITextureBorders{left, right, top, bottom}, borderScale, cornerRadius, color, borderWidths,
        material, pass);
}
