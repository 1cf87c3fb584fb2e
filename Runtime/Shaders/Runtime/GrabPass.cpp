/*
 * Takes grab textures through the installed hooks and remembers them in one static cache: a slot
 * for the unnamed grab and a list searched by name id. Apply asks for the current camera, gets a
 * texture from GetGrabTexture and binds it, while the command-buffer path goes straight to its
 * hook and leaves the cache alone. A named entry stays until ReleaseTextures or ResetTextureCache
 * empties the cache, so one of them has to run before that name is grabbed afresh. The cache has
 * no lock.
 */
#include "Runtime/Shaders/Runtime/GrabPass.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Runtime/ShaderPassContext.h"

namespace
{
// Grab passes have no camera side yet: their slots hold no-op functions until they are.
constexpr GrabPassHooks MakeNullGrabPassHooks()
{
    // The empty braces null every slot; getTempBuffer is the one not filled below, and
    // GetGrabTexture tests it for null.
    GrabPassHooks hooks{};
    hooks.getCurrentCamera = NULL_HOOK(GrabPassHooks, getCurrentCamera);
    hooks.getActiveTargetSize = NULL_HOOK(GrabPassHooks, getActiveTargetSize);
    hooks.getCameraPixelViewport = NULL_HOOK(GrabPassHooks, getCameraPixelViewport);
    hooks.getCameraColorFormat = NULL_HOOK(GrabPassHooks, getCameraColorFormat);
    hooks.releaseTempBuffer = NULL_HOOK(GrabPassHooks, releaseTempBuffer);
    hooks.prepareGrabTexture = NULL_HOOK(GrabPassHooks, prepareGrabTexture);
    hooks.bindTexture = NULL_HOOK(GrabPassHooks, bindTexture);
    hooks.applyPreparedGrab = NULL_HOOK(GrabPassHooks, applyPreparedGrab);
    return hooks;
}
constexpr GrabPassHooks kNullGrabPassHooks = MakeNullGrabPassHooks();
// Copied from a constant, so the table is filled before any dynamic initialiser runs.
GrabPassHooks s_GrabHooks = kNullGrabPassHooks;
const HookSlotName kGrabPassHooksSlots[] = {
    HOOK_SLOT(GrabPassHooks, getCurrentCamera),
    HOOK_SLOT(GrabPassHooks, getActiveTargetSize),
    HOOK_SLOT(GrabPassHooks, getCameraPixelViewport),
    HOOK_SLOT(GrabPassHooks, getCameraColorFormat),
    // Without it a grab takes no texture and leaves the cache alone.
    HOOK_SLOT_MAY_STAY_EMPTY(GrabPassHooks, getTempBuffer),
    HOOK_SLOT(GrabPassHooks, releaseTempBuffer),
    HOOK_SLOT(GrabPassHooks, prepareGrabTexture),
    HOOK_SLOT(GrabPassHooks, bindTexture),
    HOOK_SLOT(GrabPassHooks, applyPreparedGrab),
};
RegisterHookTable s_GrabPassHooksRegistration("GrabPassHooks", s_GrabHooks, kGrabPassHooksSlots, &kNullGrabPassHooks);

struct NamedGrabTexture
{
    int32_t nameId;
    void* texture;
};

struct GrabPassTextureCache
{
    void* defaultTexture = nullptr;
    dynamic_array<NamedGrabTexture> named;
};

GrabPassTextureCache& GrabCache()
{
    // Built at the first call, so it is ready whatever the order of static initialisers.
    static GrabPassTextureCache cache;
    return cache;
}

// Queued by the static initialiser until the name registry exists.
struct DefaultGrabName
{
    DefaultGrabName() { name.Init("_GrabTexture"); }
    FastPropertyName name;
};
DefaultGrabName s_DefaultGrabName;

// A bound render texture is grabbed whole, from (0, 0); the camera's viewport counts only when the
// size hook reports none. Without either hook the rectangle is empty.
GrabRect GrabRectangle(void* camera)
{
    int32_t width = 0;
    int32_t height = 0;
    if (s_GrabHooks.getActiveTargetSize != nullptr && s_GrabHooks.getActiveTargetSize(&width, &height))
        return GrabRect{0, 0, width, height};
    return s_GrabHooks.getCameraPixelViewport != nullptr ? s_GrabHooks.getCameraPixelViewport(camera) : GrabRect{0, 0, 0, 0};
}
}

void SetGrabPassHooks(const GrabPassHooks& hooks)
{
    InstallOrClearHooks(s_GrabHooks, hooks);
}

const GrabPassHooks& GetGrabPassHooks()
{
    return s_GrabHooks;
}

int32_t GetDefaultGrabTextureName()
{
    return s_DefaultGrabName.name.index;
}

void* GrabPass::GetGrabTexture(void* camera, int32_t passGrabName, bool copyNow, bool* reusedOut)
{
    // This exit leaves *reusedOut unwritten, so a caller sets it beforehand, as Apply does.
    if (s_GrabHooks.getTempBuffer == nullptr)
        return nullptr;
    const GrabRect rect = GrabRectangle(camera);
    *reusedOut = false;
    const int32_t format = s_GrabHooks.getCameraColorFormat != nullptr ? s_GrabHooks.getCameraColorFormat(camera) : 0;
    GrabPassTextureCache& cache = GrabCache();
    void* texture = nullptr;
    if (passGrabName == -1)
    {
        // The old texture goes back before its slot is overwritten, since the slot is the cache's
        // only record of it.
        if (cache.defaultTexture != nullptr && s_GrabHooks.releaseTempBuffer != nullptr)
            s_GrabHooks.releaseTempBuffer(cache.defaultTexture);
        cache.defaultTexture = s_GrabHooks.getTempBuffer(rect.width, rect.height, format);
        texture = cache.defaultTexture;
    }
    else
    {
        // A hit skips preparation, so the texture keeps the size, format and contents of the first
        // grab, whatever camera or copyNow is passed now. With name id 7 used by two passes, the
        // first requests and prepares a texture; the second gets the same one with *reusedOut
        // true.
        for (const NamedGrabTexture& entry : cache.named)
        {
            if (entry.nameId == passGrabName)
            {
                *reusedOut = true;
                return entry.texture;
            }
        }
        texture = s_GrabHooks.getTempBuffer(rect.width, rect.height, format);
        // Stored even when null: later calls for this name then return null as reused, without
        // asking the pool again until the cache is emptied.
        cache.named.push_back(NamedGrabTexture{passGrabName, texture});
    }
    if (texture != nullptr && s_GrabHooks.prepareGrabTexture != nullptr)
        s_GrabHooks.prepareGrabTexture(texture, rect, copyNow);
    return texture;
}

void GrabPass::Apply(int32_t passGrabName, ShaderPassContext& context)
{
    void* camera = s_GrabHooks.getCurrentCamera != nullptr ? s_GrabHooks.getCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    bool reused = false;
    void* texture = GetGrabTexture(camera, passGrabName, true, &reused);
    // The lookup above needs the raw -1 to choose the unnamed slot, but binding needs a real
    // property id, so the swap comes after it.
    const int32_t name = passGrabName == -1 ? GetDefaultGrabTextureName() : passGrabName;
    if (texture != nullptr && s_GrabHooks.bindTexture != nullptr)
        s_GrabHooks.bindTexture(context, name, texture);
}

void GrabPass::ApplyFromCommandBuffer(int32_t passGrabName, ShaderPassContext& context, const GrabTextureTable& table)
{
    const int32_t name = passGrabName == -1 ? GetDefaultGrabTextureName() : passGrabName;
    if (s_GrabHooks.applyPreparedGrab != nullptr)
        s_GrabHooks.applyPreparedGrab(context, name, table);
}

void GrabPass::ReleaseTextures()
{
    GrabPassTextureCache& cache = GrabCache();
    if (s_GrabHooks.releaseTempBuffer != nullptr)
    {
        if (cache.defaultTexture != nullptr)
            s_GrabHooks.releaseTempBuffer(cache.defaultTexture);
        for (const NamedGrabTexture& entry : cache.named)
            if (entry.texture != nullptr)
                s_GrabHooks.releaseTempBuffer(entry.texture);
    }
    // Runs even without a release hook; entries left behind would let the next named grab return a
    // texture already given back.
    ResetTextureCache();
}

void GrabPass::ResetTextureCache()
{
    GrabPassTextureCache& cache = GrabCache();
    cache.defaultTexture = nullptr;
    cache.named.clear_dealloc();
}
