/*
 * Copies the current colour target into pooled temporary textures and binds them for shader passes
 * that ask for a grab. Apply copies and binds at once; for a command buffer,
 * PrepareCommandBufferTexture sets up texture, sheet and rectangle beforehand, and
 * ApplyFromCommandBuffer copies and binds at playback. Both ways share one texture cache, in which
 * a named texture is kept until ReleaseTextures and the default one (name -1) is taken anew at
 * each request. Records point at surfaces of cached textures, so they must be played before those
 * textures are released.
 */
#include "Runtime/Camera/CameraRender/GrabPass.h"
#include <algorithm>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const int32_t kBilinearFilter = 1;

struct NamedGrabTexture
{
    int32_t nameId;
    // Borrowed from the pool. May be null: a failed request is remembered too.
    RenderTexture* texture;
};

struct GrabPassTextureCache
{
    RenderTexture* defaultTexture = nullptr;
    dynamic_array<NamedGrabTexture> named;
};

GrabPassTextureCache& GrabCache()
{
    // Built on first use, so it does not depend on the order of static initialisation.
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

GrabRect ToGrabRect(const RectInt& rect)
{
    return GrabRect{rect.x, rect.y, rect.width, rect.height};
}

// The active colour target's size, else the camera's viewport in pixels.
GrabRect GrabRectangle(Camera& camera)
{
    if (const RenderTexture* active = RenderTexture::GetActive(0))
        return GrabRect{0, 0, active->GetWidth(), active->GetHeight()};
    return ToGrabRect(RectToPixelRect(camera.GetScreenViewportRect()));
}

// A temporary texture of the pool: no depth, anti-aliasing 1.
RenderTexture* TakeTempBuffer(int32_t width, int32_t height, int32_t format)
{
    // Null without a pool; callers then carry on without a grab.
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    return pool != nullptr ? pool->GetTempBuffer(width, height, 0, format, 0, 0, 1, 0) : nullptr;
}

// Does not test the texture, so callers check for null first.
void ReleaseTempBuffer(RenderTexture* texture)
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(texture);
}

// Names a new grab texture, creates its surfaces, marks it not flipped, sets bilinear filtering
// and, with `copyNow`, copies `rect` of the current colour target into it.
void PrepareGrabTexture(RenderTexture& target, const GrabRect& rect, bool copyNow)
{
    target.SetName("GrabPass Temp");
    // On failure the texture is still cached and returned, which is why the command buffer path
    // tests for a colour surface afterwards.
    if (!target.Create())
        return;
    target.SetTexelSizeFlip(false);
    if (copyNow)
        target.GrabFromActiveTarget(rect.x, rect.y, rect.width, rect.height);
    target.SetFilterMode(kBilinearFilter);
}

// The texture under the name, with scale (1, 1) and offset (0, 0).
void SetGrabSheetTexture(ShaderPropertySheet& sheet, int32_t nameId, RenderTexture* texture)
{
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    sheet.SetTextureWithScaleOffset(TexturePropertyNames{FastPropertyName(nameId), FastPropertyName(), FastPropertyName(), FastPropertyName()}, texture,
                                    scale, offset);
}

// What a command buffer's grab copies: this player renders no single-pass stereo, so the camera's
// render rectangle, clamped to the texture.
GrabRect CommandBufferGrabRect(Camera& camera, RenderTexture& texture)
{
    RectInt pixels = RectToPixelRect(camera.GetRenderRectangle());
    // Changes the four numbers in place. The result may be empty, and playback then skips the
    // copy.
    RenderTexture::ClipGrabRect(texture, pixels.x, pixels.y, pixels.width, pixels.height);
    return ToGrabRect(pixels);
}
}

int32_t GetDefaultGrabTextureName()
{
    return s_DefaultGrabName.name.index;
}

// Returns the texture for the name, or null when the pool gives none. Only a named texture can be
// reported as reused.
RenderTexture* GrabPass::GetGrabTexture(Camera& camera, int32_t passGrabName, bool copyNow, bool* reusedOut)
{
    const GrabRect rect = GrabRectangle(camera);
    *reusedOut = false;
    const int32_t format = camera.IsUsingHDRTarget() ? kRTFormatDefaultHDR : kRTFormatDefault;
    GrabPassTextureCache& cache = GrabCache();
    RenderTexture* texture = nullptr;
    if (passGrabName == -1)
    {
        // Given back before the next one is taken, so the pool can hand out the same texture
        // again; the earlier default grab must not be needed any more.
        if (cache.defaultTexture != nullptr)
            ReleaseTempBuffer(cache.defaultTexture);
        cache.defaultTexture = TakeTempBuffer(rect.width, rect.height, format);
        texture = cache.defaultTexture;
    }
    else
    {
        // A hit returns the texture as first made: no new copy even with copyNow, and no check of
        // size or format. Two passes that grab under one name therefore both see the image of the
        // first.
        for (const NamedGrabTexture& entry : cache.named)
        {
            if (entry.nameId == passGrabName)
            {
                *reusedOut = true;
                return entry.texture;
            }
        }
        texture = TakeTempBuffer(rect.width, rect.height, format);
        // Stored even when null, so later requests for this name return null as reused instead of
        // asking the pool again.
        cache.named.push_back(NamedGrabTexture{passGrabName, texture});
    }
    if (texture != nullptr)
        PrepareGrabTexture(*texture, rect, copyNow);
    return texture;
}

void GrabPass::Apply(int32_t passGrabName, ShaderPassContext& context)
{
    Camera* camera = RenderManagerGetCurrentCamera();
    if (camera == nullptr)
        return;
    bool reused = false;
    RenderTexture* texture = GetGrabTexture(*camera, passGrabName, true, &reused);
    // The swap comes after GetGrabTexture, because the cache knows the default texture by -1;
    // passing the real name would file it as a named texture and stop the fresh grab on each call.
    const int32_t name = passGrabName == -1 ? GetDefaultGrabTextureName() : passGrabName;
    if (texture != nullptr && context.properties != nullptr)
        SetGrabSheetTexture(*context.properties, name, texture);
}

// Returns true when the map holds a record for the pass's name, false when no surface could be
// had; nothing is stored then.
bool GrabPass::PrepareCommandBufferTexture(GrabPassSheetMap& map, const ShaderPass& pass, Camera& camera)
{
    const bool isDefault = pass.m_GrabTextureName == -1;
    const int32_t name = isDefault ? GetDefaultGrabTextureName() : pass.m_GrabTextureName;
    // One record per name and map. It also keeps a second default grab from releasing the texture
    // the first record points at; the two share it, and playback copies again each time.
    if (map.Find(name) != nullptr)
        return true;
    bool reused = false;
    RenderTexture* texture = GetGrabTexture(camera, pass.m_GrabTextureName, false, &reused);
    void* surface = texture != nullptr ? texture->GetColorSurface() : nullptr;
    if (surface == nullptr)
        return false;
    // Allocated with the map's label because the map deletes it with its own; Store passes
    // ownership to the map.
    ShaderPropertySheet* sheet = TOVAN_NEW(ShaderPropertySheet, map.GetLabel())(map.GetLabel());
    SetGrabSheetTexture(*sheet, name, texture);
    GrabPassSheetRecord record;
    record.nameId = name;
    record.sheet = sheet;
    record.colorSurface = surface;
    record.rect = CommandBufferGrabRect(camera, *texture);
    // A reused named texture starts as grabbed, so playback leaves its image alone. The default
    // texture is never reported as reused and starts with its name flag only.
    record.flags = (isDefault ? kGrabRecordDefaultName : 0u) | (reused ? kGrabRecordGrabbed : 0u);
    map.Store(record);
    ShaderPassContext* globalContext = GetDefaultPassContextPtr();
    // Also published in the default context's sheet, when there is one; the image itself may only
    // be copied later, at playback.
    if (ShaderPropertySheet* global = globalContext != nullptr ? globalContext->properties : nullptr)
        global->CopyTexturePropertyFrom(TexturePropertyNames{FastPropertyName(name), FastPropertyName(), FastPropertyName(), FastPropertyName()}, *sheet);
    return true;
}

void GrabPass::ApplyFromCommandBuffer(int32_t passGrabName, ShaderPassContext& context, GrabPassSheetMap& map)
{
    // The same swap as during preparation, so both use the same key.
    const int32_t name = passGrabName == -1 ? GetDefaultGrabTextureName() : passGrabName;
    GrabPassSheetRecord* record = map.Find(name);
    if (record == nullptr)
        return;
    // A named texture holds its grab for the rest of the frame; the default one is grabbed again.
    const bool grabbed = (record->flags & (kGrabRecordDefaultName | kGrabRecordGrabbed)) == kGrabRecordGrabbed;
    if (!grabbed)
    {
        const GrabRect& rect = record->rect;
        // An empty rectangle copies nothing, yet the record is marked below, so a named grab is
        // not tried again.
        if (rect.width > 0 && rect.height > 0)
            GetGfxDevice().GrabIntoRenderTexture(static_cast<RenderSurfaceHandle>(record->colorSurface), nullptr, rect.x, rect.y, rect.width, rect.height);
        // For a named record this makes the next call skip the copy. For a default record the
        // masked value now holds both flags, which still differs from kGrabRecordGrabbed alone, so
        // it is copied again.
        record->flags |= kGrabRecordGrabbed;
    }
    // Only this one texture property is copied; the pass's other properties stay as they are.
    if (context.properties != nullptr)
        context.properties->CopyTexturePropertyFrom(TexturePropertyNames{FastPropertyName(name), FastPropertyName(), FastPropertyName(), FastPropertyName()},
                                                    *record->sheet);
}

void GrabPass::ReleaseTextures()
{
    GrabPassTextureCache& cache = GrabCache();
    if (cache.defaultTexture != nullptr)
        ReleaseTempBuffer(cache.defaultTexture);
    for (const NamedGrabTexture& entry : cache.named)
        if (entry.texture != nullptr)
            ReleaseTempBuffer(entry.texture);
    // Must come last: it drops the pointers just given back, which a second call would otherwise
    // release again.
    ResetTextureCache();
}

// Forgets the textures without returning them to the pool; to give them back, call
// ReleaseTextures.
void GrabPass::ResetTextureCache()
{
    GrabPassTextureCache& cache = GrabCache();
    cache.defaultTexture = nullptr;
    cache.named.clear_dealloc();
}

void GrabPassSheetMap::Clear()
{
    // The map owns the sheets but not the textures, which stay with the cache.
    for (GrabPassSheetRecord& record : m_Records)
        TOVAN_DELETE(record.sheet, m_Label);
    m_Records.clear_dealloc();
}

// Binary search, valid only while the records are sorted by nameId, as Store keeps them. The
// pointer is good until the next Store or Clear, which may move or free the array.
GrabPassSheetRecord* GrabPassSheetMap::Find(int32_t nameId)
{
    GrabPassSheetRecord* at = std::lower_bound(m_Records.begin(), m_Records.end(), nameId,
                                               [](const GrabPassSheetRecord& record, int32_t name) { return record.nameId < name; });
    // The search stops at the first id not below the wanted one: with ids 3 and 7, looking for 5
    // lands on 7 and gives null, and looking for 9 lands on the end.
    return at != m_Records.end() && at->nameId == nameId ? at : nullptr;
}

// Takes ownership of the record's sheet.
void GrabPassSheetMap::Store(const GrabPassSheetRecord& record)
{
    if (GrabPassSheetRecord* existing = Find(record.nameId))
    {
        // The old sheet is freed before its pointer is overwritten, so the new record must bring a
        // sheet of its own.
        TOVAN_DELETE(existing->sheet, m_Label);
        *existing = record;
        return;
    }
    // Finds the place that keeps the order: 5 goes before 7 in a list of 3 and 7.
    GrabPassSheetRecord* at = std::lower_bound(m_Records.begin(), m_Records.end(), record.nameId,
                                               [](const GrabPassSheetRecord& entry, int32_t name) { return entry.nameId < name; });
    m_Records.insert(at, record);
}
