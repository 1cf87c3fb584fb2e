#pragma once
// Grab passes copy what has been rendered so far into a temporary render texture and bind it
// under a property name for the following passes. An unnamed grab ("_GrabTexture") grabs afresh
// at every application; a named one is grabbed once per frame and shared. Textures go back to the
// temporary pool when the render loop finishes.
// Cameras and render textures belong to the graphics area above this one: it installs the hooks
// at start. Threads: main thread (render loop) only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class ShaderPass;
class ShaderPropertySheet;
struct ShaderPassContext;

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
    // Command-buffer grabs. The texture under the name in `sheet`, with scale (1, 1), offset (0, 0).
    void (*setSheetTexture)(ShaderPropertySheet& sheet, int32_t nameId, void* texture);
    // The texture's colour surface, null when it has none.
    void* (*getColorSurface)(void* texture);
    // What a command buffer's grab copies: the camera's intermediate target when it renders
    // single-pass stereo, else its render rectangle; clamped to the texture.
    GrabRect (*getCommandBufferGrabRect)(void* camera, void* texture);
    // Copies `rect` of the current colour target into the surface.
    void (*copyTargetToSurface)(void* surface, const GrabRect& rect);
    // The global pass context's sheet, which prepared grab textures are copied into.
    ShaderPropertySheet* (*getGlobalSheet)();
};
void SetGrabPassHooks(const GrabPassHooks& hooks);
const GrabPassHooks& GetGrabPassHooks();

// The property a grab pass without texture name binds.
int32_t GetDefaultGrabTextureName();

// Grab textures a command buffer's passes will bind, prepared before it runs: one record per grab
// name, in name order. One map per execution of a render loop's command buffers; Clear (or the
// destructor) frees the records' sheets.
struct GrabPassSheetRecord
{
    int32_t nameId;
    ShaderPropertySheet* sheet;   // the texture under its name, default scale and offset
    void* colorSurface;
    GrabRect rect;
    uint32_t flags;   // GrabRecordFlags
};

enum GrabRecordFlags : uint32_t
{
    kGrabRecordDefaultName = 1,   // the pass names no texture: grabbed at every application
    kGrabRecordGrabbed = 2,       // the texture holds this frame's grab
};

class GrabPassSheetMap
{
public:
    explicit GrabPassSheetMap(MemLabelIdentifier label) : m_Label(label), m_Records(label) {}
    ~GrabPassSheetMap() { Clear(); }
    GrabPassSheetMap(const GrabPassSheetMap&) = delete;
    GrabPassSheetMap& operator=(const GrabPassSheetMap&) = delete;

    void Clear();
    GrabPassSheetRecord* Find(int32_t nameId);
    // Stores the record under its name, replacing (and freeing) an earlier one of that name.
    void Store(const GrabPassSheetRecord& record);
    size_t GetCount() const { return m_Records.size(); }
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
    dynamic_array<GrabPassSheetRecord> m_Records;
};

class GrabPass
{
public:
    // `passGrabName` is the pass's grab texture name, -1 for the default.
    static void* GetGrabTexture(void* camera, int32_t passGrabName, bool copyNow, bool* reusedOut);
    static void Apply(int32_t passGrabName, ShaderPassContext& context);
    // Takes the pass's grab texture ahead of a command buffer's execution without copying into
    // it; false when there is none. Its texture property goes into the global pass sheet too.
    static bool PrepareCommandBufferTexture(GrabPassSheetMap& map, const ShaderPass& pass, void* camera);
    // Copies into the prepared texture (a named one once per frame, the default at every
    // application) and binds it in the context's sheet; nothing for a name not prepared.
    static void ApplyFromCommandBuffer(int32_t passGrabName, ShaderPassContext& context, GrabPassSheetMap& map);
    // Every grab texture back to the pool.
    static void ReleaseTextures();
    // Forgets the textures without releasing them (the pool destroyed them already).
    static void ResetTextureCache();
};
