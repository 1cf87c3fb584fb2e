/*
 * Makes cursors from textures, remembers them per GPU texture id and tells the window system which
 * one to show. SetCursor reuses a cached record when mode and hotspot fit, and otherwise replaces
 * it through MakeCursor. One lazily created state holds the default cursor, the active one and the
 * cache; the default and the cache own their handles, except for a borrowed default, while the
 * active record is only a copy. A replaced handle is freed only after its successor has been
 * selected.
 */
#include "Platform/LinuxWindow/MouseCursor.h"
#include <cmath>
#include <cstring>
#include <map>
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"

namespace
{
constexpr float kHotspotTolerance = 0.000001f;

struct CursorState
{
    CursorRecord defaultCursor;
    CursorRecord active;
    // True when the default's handle came from the window system, which then keeps ownership of
    // it.
    bool defaultBorrowed = false;
    std::map<uint32_t, CursorRecord> cache;
};

CursorState* s_CursorState = nullptr;

CursorState& CursorStateNow()
{
    if (s_CursorState == nullptr)
        s_CursorState = TOVAN_NEW(CursorState, kMemUtility)();
    return *s_CursorState;
}

MouseCursorHooks s_CursorHooks;
// The player's window row fills both; without them (tests of the cursor alone) no hardware
// cursor is made from a texture and cursors are not cached.
const HookSlotName kCursorSlots[] = {HOOK_SLOT(MouseCursorHooks, readTexturePixels),
                                     HOOK_SLOT(MouseCursorHooks, gpuTextureId)};
RegisterHookTable s_CursorTable("MouseCursorHooks", s_CursorHooks, kCursorSlots);

void SelectSystemCursor(WindowSystemCursor cursor)
{
    if (WindowSystem* system = GetWindowSystem())
        system->SetCursor(cursor);
}

void FreeSystemCursor(WindowSystemCursor cursor)
{
    WindowSystem* system = GetWindowSystem();
    if (cursor != nullptr && system != nullptr)
        system->FreeCursor(cursor);
}

// Scripts may pass any float; the window system wants whole pixels.
int32_t HotspotPixel(float value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, gives 0 as
    // negative values do.
    if (!(value >= 0.0f))
        return 0;
    // This is the largest float below 2^31; the next one up would overflow the conversion to
    // int32_t, which is undefined.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    return int32_t(value);
}

bool HotspotMatches(const Vector2f& a, const Vector2f& b)
{
    // A NaN coordinate never matches, so such a cursor is made anew on each call.
    return std::fabs(a.x - b.x) <= kHotspotTolerance && std::fabs(a.y - b.y) <= kHotspotTolerance;
}

// Whether a cached record can serve the mode. A software record has no cursor handle and a
// hardware record has instance id 0, so changing the mode for a texture makes a new record. A
// hardware record whose creation failed has a null handle and is tried again.
bool IsReusable(const CursorRecord& record, int32_t mode)
{
    if (mode == kCursorModeHardware)
        return record.cursor != nullptr;
    if (mode == kCursorModeSoftware)
        return record.textureInstanceId != 0 && FindObjectInIdMap(record.textureInstanceId) != nullptr;
    return true;
}
}

MouseCursorHooks& GetMouseCursorHooks()
{
    return s_CursorHooks;
}

// Builds a record without selecting or caching it; texture must not be null in software mode. When
// a hardware cursor can't be made for want of a hook, a window system or usable pixels, the record
// keeps the hotspot and a null handle.
CursorRecord MakeCursor(Object* texture, const Vector2f& hotspot, int32_t mode)
{
    CursorRecord record;
    record.hotspot = hotspot;
    if (mode == kCursorModeSoftware)
    {
        record.textureInstanceId = texture->GetInstanceID();
        return record;
    }
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    int32_t width = 0;
    int32_t height = 0;
    WindowSystem* system = GetWindowSystem();
    if (s_CursorHooks.readTexturePixels == nullptr || system == nullptr || !s_CursorHooks.readTexturePixels(texture, pixels, width, height))
        return record;
    const size_t rowBytes = size_t(width) * 4;
    // A negative width would wrap in rowBytes, so the signs are tested before the product is used.
    // A 32 by 32 image has 128 bytes a row and needs at least 4096.
    if (width <= 0 || height <= 0 || pixels.size() < rowBytes * size_t(height))
        return record;
    // Textures keep their bottom row first; a cursor image starts at the top.
    dynamic_array<uint8_t> flipped(kMemTempAlloc);
    flipped.resize_uninitialized(rowBytes * size_t(height));
    // In an image of 32 rows, output row 0 copies source row 31 and output row 31 copies source
    // row 0.
    for (int32_t row = 0; row < height; ++row)
        memcpy(flipped.data() + size_t(row) * rowBytes, pixels.data() + size_t(height - 1 - row) * rowBytes, rowBytes);
    record.cursor = system->CreateColorCursor(flipped.data(), width, height, int32_t(rowBytes), HotspotPixel(hotspot.x), HotspotPixel(hotspot.y));
    return record;
}

void SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    CursorState& state = CursorStateNow();
    // Kept aside because the old handle may be freed only after the new default has been selected.
    CursorRecord previous = state.defaultCursor;
    bool previousBorrowed = state.defaultBorrowed;
    if (texture != nullptr)
    {
        state.defaultCursor = MakeCursor(texture, hotspot, kCursorModeHardware);
        state.defaultBorrowed = false;
    }
    else
    {
        WindowSystem* system = GetWindowSystem();
        state.defaultCursor = CursorRecord();
        state.defaultCursor.cursor = system != nullptr ? system->GetCursor() : nullptr;
        state.defaultBorrowed = true;
    }
    state.active = state.defaultCursor;
    SelectSystemCursor(state.active.cursor);
    // The replaced default is unreachable now; free it once it is no longer selected.
    if (!previousBorrowed && previous.cursor != state.defaultCursor.cursor)
        FreeSystemCursor(previous.cursor);
}

void SetCursor(Object* texture, const Vector2f& hotspot, int32_t mode)
{
    CursorState& state = CursorStateNow();
    if (texture == nullptr)
    {
        // The cache is left alone, so setting the same texture again later can find its cursor
        // ready.
        SelectSystemCursor(state.defaultCursor.cursor);
        state.active = state.defaultCursor;
        return;
    }
    const uint32_t key = s_CursorHooks.gpuTextureId != nullptr ? s_CursorHooks.gpuTextureId(texture) : 0;
    WindowSystemCursor dropped = nullptr;
    auto found = state.cache.find(key);
    if (found != state.cache.end() && IsReusable(found->second, mode) && HotspotMatches(found->second.hotspot, hotspot))
        state.active = found->second;
    else
    {
        if (found != state.cache.end())
        {
            // Read before the erase, which destroys the record holding the handle.
            dropped = found->second.cursor;
            state.cache.erase(found);
        }
        state.active = MakeCursor(texture, hotspot, mode);
        state.cache[key] = state.active;
    }
    if (mode == kCursorModeHardware)
        SelectSystemCursor(state.active.cursor);
    else if (WindowSystem* system = GetWindowSystem())
        system->ShowCursor(false);
    // Nothing refers to the dropped entry's cursor any more; freeing it after the new selection
    // means the window system never holds a freed cursor as its current one.
    if (dropped != state.active.cursor)
        FreeSystemCursor(dropped);
}

Object* GetSoftwareCursorTexture()
{
    const CursorState& state = CursorStateNow();
    if (state.active.textureInstanceId == 0)
        return nullptr;
    // Looked up by id each time instead of keeping a pointer, so a texture destroyed since then
    // gives null.
    return FindObjectInIdMap(state.active.textureInstanceId);
}

Vector2f GetCursorHotspot()
{
    return CursorStateNow().active.hotspot;
}

WindowSystemCursor GetActiveSDLCursor()
{
    return CursorStateNow().active.cursor;
}

// Call this while the window system still exists, since FreeSystemCursor does nothing without one.
// The active record needs no free of its own: its handle belongs to the default or to a cache
// entry.
void CleanupCursors()
{
    CursorState& state = CursorStateNow();
    if (!state.defaultBorrowed)
        FreeSystemCursor(state.defaultCursor.cursor);
    for (auto& entry : state.cache)
        FreeSystemCursor(entry.second.cursor);
    state.cache.clear();
    TOVAN_DELETE(s_CursorState, kMemUtility);
    s_CursorState = nullptr;
}
