#pragma once
// The figures the GI debug overlay draws by: where the texture and its border go on the screen,
// and the properties of the texture and layout materials.
#include <cstdint>

struct GIOverlayRects
{
    int32_t x, y, width, height;                    // the texture
    int32_t borderX, borderY, borderWidth, borderHeight;
};

// The corner overlay of a width x height texture at a share of the screen (scale above 0), or at
// its own size; the border is one pixel around it.
GIOverlayRects ComputeGIOverlayRects(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth, int32_t screenHeight, float scale);

// The UV-layout wireframes' colour, (125, 176, 250, 95) / 255.
void GetGILayoutColour(float out[4]);
// "_Decode_HDR" of the texture overlay for a texture kind: (-1, 1, 0, 0), but (5, 1, 0, 0) for the
// irradiance of a device without shared-exponent textures and the given values for baked maps.
void GetGIOverlayDecode(int32_t kind, bool rgb9e5Supported, const float baked[4], float out[4]);
// "_StaticUV1": the baked kinds use the static lightmap UVs.
bool GIKindUsesStaticLightmapUVs(int32_t kind);
// "_ConvertToLinearSpace": emission and irradiance shown in a gamma-space project.
bool GIKindConvertsToLinear(int32_t kind, int32_t activeColourSpace);

// The drawing itself: immediate, on the main device, inside the frame being rendered. Each debug
// material is made once, on first use, from its shader found by name; without the shader the
// operation answers -1 and draws nothing.
class GameObject;
class Object;
struct Rectf;
class Renderer;
class Texture;
struct AABB;

// Writes st into the device's tovan_LightmapST and tovan_DynamicLightmapST.
void SetGILightmapSTBuiltins(const float st[4]);
// The pass's vertex channels, or -1.
int32_t ApplyGITextureMaterial(Texture* texture, int32_t kind, const float st[4], const float decode[4]);
// uvKind 0 the static lightmap UVs, 1 the realtime ones, -1 nothing.
int32_t ApplyUVLayoutMaterial(const float st[4], int32_t uvKind);
int32_t ApplyUVLayoutMaterialWithColor(const float colour[4], const float st[4], int32_t uvKind);
int32_t ApplyColorMaterial(const float colour[4]);
int32_t ApplyVertexColorMaterial();
// The wireframe of the renderer's lightmap UV layout over the current viewport.
void DrawRendererUVLayout(int32_t uvKind, Renderer& renderer);
// The wireframe of the terrain's lightmap UV layout (its GI quad) over the current viewport.
void DrawTerrainUVLayout(int32_t uvKind, Object& terrain);
// The box's 12 edges, each half-size enlarged by 1 %, in line segments.
void DrawBoundsBox(const AABB& box);
// The box in the layout colour, in world space; the world matrix is kept.
void DrawSystemBounds(const AABB& box);
// The texture in the screen's lower corner (see ComputeGIOverlayRects) inside a border, with the
// object's UV layout over it when scale is above 0; viewport and matrices are kept.
void DrawGITextureOverlay(Texture* texture, int32_t uvKind, Object* object, int32_t kind, float scale);
// The texture over the target screen rectangle, drawn only where it lies inside clip (nothing when
// that part is under a pixel wide or high), with the UV layouts of the object's mesh renderer and
// terrains over it (static UVs for the baked kinds, realtime ones otherwise); viewport and
// matrices are kept.
void DrawGITextureInRect(Texture* texture, GameObject* object, const Rectf& clip, const Rectf& target, int32_t kind);
// Destroys the debug materials (at clean-up).
void ReleaseGIDebugMaterials();
