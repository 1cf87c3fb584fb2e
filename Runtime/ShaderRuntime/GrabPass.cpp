/*
 * Takes grab textures from the camera side's pool through a hook table and binds them for later
 * passes. Immediate passes go through Apply, which grabs and binds in one step. Command buffers
 * split the work: PrepareCommandBufferTexture takes the texture and records it in a
 * GrabPassSheetMap, and ApplyFromCommandBuffer later copies into it and binds it. Both roads share
 * one texture cache, which ReleaseTextures must empty at the end of the frame, or named grabs
 * would keep their old textures.
 */
#include "Runtime/ShaderRuntime/GrabPass.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <algorithm>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The camera library fills every slot. Without it (the shader runtime's own tests) the table is
// empty and a grab takes no texture: the entry points below test for the camera side once.
GrabPassHooks s_GrabHooks = {};
// Pairs each hook with its name for the registration below, in the order in which GrabPassHooks
// declares them.
const HookSlotName kGrabPassHooksSlots[] = {
    HOOK_SLOT(GrabPassHooks, getCurrentCamera),
    HOOK_SLOT(GrabPassHooks, getActiveTargetSize),
    HOOK_SLOT(GrabPassHooks, getCameraPixelViewport),
    HOOK_SLOT(GrabPassHooks, getCameraColorFormat),
    HOOK_SLOT(GrabPassHooks, getTempBuffer),
    HOOK_SLOT(GrabPassHooks, releaseTempBuffer),
    HOOK_SLOT(GrabPassHooks, prepareGrabTexture),
    HOOK_SLOT(GrabPassHooks, bindTexture),
    HOOK_SLOT(GrabPassHooks, setSheetTexture),
    HOOK_SLOT(GrabPassHooks, getColorSurface),
    HOOK_SLOT(GrabPassHooks, getCommandBufferGrabRect),
    HOOK_SLOT(GrabPassHooks, copyTargetToSurface),
    HOOK_SLOT(GrabPassHooks, getGlobalSheet),
};
RegisterHookTable s_GrabPassHooksRegistration("GrabPassHooks", s_GrabHooks, kGrabPassHooksSlots);

// The texture may be null when the pool gave none. The entry still counts as found, so the name is
// not tried again until the cache is reset.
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

// Created on first use and shared by every grab.
GrabPassTextureCache& GrabCache()
{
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

// A bound render texture is grabbed whole from its origin. Only without one does the camera's
// viewport decide, and that may start away from (0, 0).
GrabRect GrabRectangle(void* camera)
{
    int32_t width = 0;
    int32_t height = 0;
    if (s_GrabHooks.getActiveTargetSize(&width, &height))
        return GrabRect{0, 0, width, height};
    return s_GrabHooks.getCameraPixelViewport(camera);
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

// The camera side fills the whole table or none of it.
static bool HasCameraSide()
{
    return s_GrabHooks.getTempBuffer != nullptr;
}

// Without the camera side this returns before writing to reusedOut, so callers set it to false
// beforehand.
void* GrabPass::GetGrabTexture(void* camera, int32_t passGrabName, bool copyNow, bool* reusedOut)
{
    if (!HasCameraSide())
        return nullptr;
    const GrabRect rect = GrabRectangle(camera);
    *reusedOut = false;
    const int32_t format = s_GrabHooks.getCameraColorFormat(camera);
    GrabPassTextureCache& cache = GrabCache();
    void* texture = nullptr;
    if (passGrabName == -1)
    {
        // The previous default texture goes back before a new one is requested, so repeated
        // unnamed grabs hold one pool texture at a time.
        if (cache.defaultTexture != nullptr)
            s_GrabHooks.releaseTempBuffer(cache.defaultTexture);
        cache.defaultTexture = s_GrabHooks.getTempBuffer(rect.width, rect.height, format);
        texture = cache.defaultTexture;
    }
    else
    {
        for (const NamedGrabTexture& entry : cache.named)
        {
            if (entry.nameId == passGrabName)
            {
                *reusedOut = true;
                // Returning here skips prepareGrabTexture, so a named texture keeps the size and
                // contents it already has.
                return entry.texture;
            }
        }
        texture = s_GrabHooks.getTempBuffer(rect.width, rect.height, format);
        cache.named.push_back(NamedGrabTexture{passGrabName, texture});
    }
    if (texture != nullptr)
        s_GrabHooks.prepareGrabTexture(texture, rect, copyNow);
    return texture;
}

void GrabPass::Apply(int32_t passGrabName, ShaderPassContext& context)
{
    // The hook may be called only once the table is known to be filled; a missing camera side and
    // a missing current camera both end the pass quietly.
    void* camera = HasCameraSide() ? s_GrabHooks.getCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    bool reused = false;
    void* texture = GetGrabTexture(camera, passGrabName, true, &reused);
    const int32_t name = passGrabName == -1 ? GetDefaultGrabTextureName() : passGrabName;
    if (texture != nullptr)
        s_GrabHooks.bindTexture(context, name, texture);
}

bool GrabPass::PrepareCommandBufferTexture(GrabPassSheetMap& map, const ShaderPass& pass, void* camera)
{
    const bool isDefault = pass.m_GrabTextureName == -1;
    const int32_t name = isDefault ? GetDefaultGrabTextureName() : pass.m_GrabTextureName;
    // A name already in the map needs no second texture. All unnamed passes of one map therefore
    // share the record under the default name.
    if (map.Find(name) != nullptr)
        return true;
    bool reused = false;
    void* texture = GetGrabTexture(camera, pass.m_GrabTextureName, false, &reused);
    void* surface = texture != nullptr ? s_GrabHooks.getColorSurface(texture) : nullptr;
    // No record is stored on this path, so ApplyFromCommandBuffer later finds nothing under the
    // name and leaves the context alone. Any texture taken stays in the cache until it is
    // released.
    if (surface == nullptr)
        return false;
    // Allocated under the map's own label because the map takes ownership and frees the sheet with
    // that label.
    ShaderPropertySheet* sheet = TOVAN_NEW(ShaderPropertySheet, map.GetLabel())(map.GetLabel());
    s_GrabHooks.setSheetTexture(*sheet, name, texture);
    GrabPassSheetRecord record;
    record.nameId = name;
    record.sheet = sheet;
    record.colorSurface = surface;
    record.rect = s_GrabHooks.getCommandBufferGrabRect(camera, texture);
    // A new named texture starts at 0, a reused one at 2 and an unnamed one at 1. The 2 makes
    // ApplyFromCommandBuffer skip the copy.
    record.flags = (isDefault ? kGrabRecordDefaultName : 0u) | (reused ? kGrabRecordGrabbed : 0u);
    map.Store(record);
    ShaderPropertySheet* global = s_GrabHooks.getGlobalSheet();
    if (global != nullptr)
        global->CopyTexturePropertyFrom(TexturePropertyNames{FastPropertyName(name), FastPropertyName(), FastPropertyName(), FastPropertyName()}, *sheet);
    return true;
}

void GrabPass::ApplyFromCommandBuffer(int32_t passGrabName, ShaderPassContext& context, GrabPassSheetMap& map)
{
    const int32_t name = passGrabName == -1 ? GetDefaultGrabTextureName() : passGrabName;
    GrabPassSheetRecord* record = map.Find(name);
    if (record == nullptr)
        return;
    // A named texture holds its grab for the rest of the frame; the default one is grabbed again.
    const bool grabbed = (record->flags & (kGrabRecordDefaultName | kGrabRecordGrabbed)) == kGrabRecordGrabbed;
    // Flags of 2 skip the copy, while 0 and 3 do not: with the default-name bit set, the grabbed
    // bit never suppresses a later copy.
    if (!grabbed)
    {
        s_GrabHooks.copyTargetToSurface(record->colorSurface, record->rect);
        record->flags |= kGrabRecordGrabbed;
    }
    // Without a property sheet only the binding is skipped; the copy above has already been made
    // for later passes that use the name.
    if (context.properties != nullptr)
        context.properties->CopyTexturePropertyFrom(TexturePropertyNames{FastPropertyName(name), FastPropertyName(), FastPropertyName(), FastPropertyName()},
                                                    *record->sheet);
}

void GrabPass::ReleaseTextures()
{
    GrabPassTextureCache& cache = GrabCache();
    if (HasCameraSide())
    {
        if (cache.defaultTexture != nullptr)
            s_GrabHooks.releaseTempBuffer(cache.defaultTexture);
        for (const NamedGrabTexture& entry : cache.named)
            if (entry.texture != nullptr)
                s_GrabHooks.releaseTempBuffer(entry.texture);
    }
    // Runs even without the camera side. After a release it drops the pointers, so that no later
    // grab returns a texture the pool has taken back.
    ResetTextureCache();
}

void GrabPass::ResetTextureCache()
{
    GrabPassTextureCache& cache = GrabCache();
    cache.defaultTexture = nullptr;
    cache.named.clear_dealloc();
}

// Frees only the sheets, which the map owns; the colour surfaces are merely referenced. An empty
// map is fine, so the destructor may follow an explicit call.
void GrabPassSheetMap::Clear()
{
    for (GrabPassSheetRecord& record : m_Records)
        TOVAN_DELETE(record.sheet, m_Label);
    m_Records.clear_dealloc();
}

// Binary search, which relies on Store keeping the records in ascending name order. The pointer
// leads into the array, so do not keep it across a Store or Clear.
GrabPassSheetRecord* GrabPassSheetMap::Find(int32_t nameId)
{
    GrabPassSheetRecord* at = std::lower_bound(m_Records.begin(), m_Records.end(), nameId,
                                               [](const GrabPassSheetRecord& record, int32_t name) { return record.nameId < name; });
    return at != m_Records.end() && at->nameId == nameId ? at : nullptr;
}

void GrabPassSheetMap::Store(const GrabPassSheetRecord& record)
{
    if (GrabPassSheetRecord* existing = Find(record.nameId))
    {
        // The old sheet must be freed before the record is overwritten, since that record holds
        // the map's pointer to it.
        TOVAN_DELETE(existing->sheet, m_Label);
        *existing = record;
        return;
    }
    GrabPassSheetRecord* at = std::lower_bound(m_Records.begin(), m_Records.end(), record.nameId,
                                               [](const GrabPassSheetRecord& entry, int32_t name) { return entry.nameId < name; });
    // Inserting at the first larger name keeps the order Find needs: with names 3 and 7 stored, 5
    // goes in before 7.
    m_Records.insert(at, record);
}
