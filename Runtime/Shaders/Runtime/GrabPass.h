#pragma once
// Grab passes copy what has been rendered so far into a temporary render texture and bind it
// under a property name for the following passes. An unnamed grab ("_GrabTexture") grabs afresh
// at every application; a named one is grabbed once per frame and shared. Textures go back to the
// temporary pool when the render loop finishes.
// Cameras and render textures belong to the graphics area above this one: it installs the hooks
// at start. Threads: main thread (render loop) only.
#include <cstdint>

struct ShaderPassContext;
struct GrabTextureTable;

// A pixel rectangle.
struct GrabRect
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct GrabPassHooks
{
    // The camera rendering now, or null.
    void* (*getCurrentCamera)();
    // The size of the render texture bound as colour target 0; false when none is bound.
    bool (*getActiveTargetSize)(int32_t* width, int32_t* height);
    // The camera's viewport in pixels and its colour format.
    GrabRect (*getCameraPixelViewport)(void* camera);
    int32_t (*getCameraColorFormat)(void* camera);
    // A temporary texture of the pool (no depth, anti-aliasing 1) and its return to the pool.
    void* (*getTempBuffer)(int32_t width, int32_t height, int32_t format);
    void (*releaseTempBuffer)(void* texture);
    // Names a new grab texture, creates its surfaces, marks it not flipped, sets bilinear
    // filtering and, with `copyNow`, copies `rect` of the current colour target into it.
    void (*prepareGrabTexture)(void* texture, const GrabRect& rect, bool copyNow);
    // Binds the texture under the name in the context's sheet with scale (1, 1), offset (0, 0).
    void (*bindTexture)(ShaderPassContext& context, int32_t nameId, void* texture);
    // Command-buffer grabs: copies the table's prepared entry of `nameId` into the context.
    void (*applyPreparedGrab)(ShaderPassContext& context, int32_t nameId, const GrabTextureTable& table);
};
void SetGrabPassHooks(const GrabPassHooks& hooks);
const GrabPassHooks& GetGrabPassHooks();

// The property a grab pass without texture name binds.
int32_t GetDefaultGrabTextureName();

class GrabPass
{
public:
    // `passGrabName` is the pass's grab texture name, -1 for the default.
    static void* GetGrabTexture(void* camera, int32_t passGrabName, bool copyNow, bool* reusedOut);
    static void Apply(int32_t passGrabName, ShaderPassContext& context);
    static void ApplyFromCommandBuffer(int32_t passGrabName, ShaderPassContext& context, const GrabTextureTable& table);
    // Every grab texture back to the pool.
    static void ReleaseTextures();
    // Forgets the textures without releasing them (the pool destroyed them already).
    static void ResetTextureCache();
};
