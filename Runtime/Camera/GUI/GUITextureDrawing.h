#pragma once
// Drawing a texture into a screen rectangle for immediate-mode GUI and the script call that draws
// a texture: an optional source rectangle, nine-slice borders that keep the texture's edges
// unstretched, a colour, an optional material and pass, and for the rounded form a corner radius
// and frame widths the shader reads. Geometry goes through the device's dynamic vertex buffer in
// GUI pixels (y down), snapped to whole device pixels through the GUI matrix.
// Main thread only: the GUI matrix and the default material are unguarded globals.
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"

#include "Runtime/Shaders/FastPropertyName.h"

class DynamicVBO;
class Material;
class Shader;
class Texture;
struct DynamicVBOChunk;

// The GUI vertex: position (z 0), colour bytes in the device's order, the first texture
// coordinate; 24 bytes, channels position, colour and texture coordinate 0.
struct GUIVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24, "the GUI vertex is 24 bytes");
const uint32_t kGUIVertexChannelMask = 13;

inline Matrix4x4f IdentityMatrix()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// The property names the GUI texture draw and GUI textures set. Interned by a static
// initialiser: the names wait in the registry's queue and are settled each time it is created, so
// they stay right when the registry is made again.
struct GUITexturePropertyNames
{
    FastPropertyName mainTex, mainTexST, mainTexTexelSize, mainTexHDR;
    FastPropertyName rect, borderWidths, cornerRadius, pixelScale;
};
const GUITexturePropertyNames& GetGUITexturePropertyNames();

// Immediate-mode GUI sets this whenever its matrix changes; the identity flag spares snapping two
// matrix transforms per point.
void SetGUIMatrix(const Matrix4x4f& matrix, const Matrix4x4f& inverse);
const Matrix4x4f& GetGUIMatrix();
// Both matrices back to the identity.
void ResetGUIMatrix();

// Snapping to whole device pixels (nearest: floor(v + 0.5)) through the GUI matrix.
Rectf GUIPixelAlignRect(const Rectf& rect);
Vector2f GUIPixelAlignPoint(const Vector2f& point);

// The material of "Hidden/Internal-GUITexture", made on first use; null when the shader is missing.
Material* GetGUITextureDefaultMaterial();
Shader* GetGUITextureDefaultShader();
// Drops both references (the material is not destroyed).
void ForgetGUITextureDefaultMaterial();

// The texture scale that maps a texture padded on the GPU back to its data (1, 1 when it is not
// padded); the offset is always 0.
Vector2f GUITextureMainTexScale(const Texture& texture);

struct GUITextureBorders
{
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    bool AnyNonZero() const { return left != 0 || right != 0 || top != 0 || bottom != 0; }
};

// Writes the quad (no borders: 4 vertices, 6 indices) or the nine-slice grid (16 vertices, 54
// indices) into a chunk of the buffer and releases it with the counts written. False when the
// buffer refuses the chunk; `triangles` is then untouched.
bool BuildGUITextureGeometry(DynamicVBO& vbo, const Rectf& screenRect, const Texture& texture, const Rectf& sourceRect, const GUITextureBorders& borders,
    float borderScale, uint32_t color, DynamicVBOChunk& chunk, int& triangles);

// `color` is packed RGBA, red in the lowest byte; `material` may be null (the default one); pass -1
// draws every pass.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t left, int32_t right, int32_t top, float borderScale,
    int32_t bottom, uint32_t color, Material* material, int32_t pass);
void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, uint32_t color, Material* material, int32_t pass);
void DrawGUITextureFullSource(const Rectf& screenRect, Texture* texture, int32_t left, int32_t right, int32_t top, int32_t bottom, float borderScale,
    uint32_t color, Material* material, int32_t pass);
void DrawGUITextureRounded(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t left, int32_t right, int32_t top, float borderScale,
    float cornerRadius, int32_t bottom, uint32_t color, const Vector4f& borderWidths, Material* material, int32_t pass);
