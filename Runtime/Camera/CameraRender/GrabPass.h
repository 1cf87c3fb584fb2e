#pragma once
// Grab passes copy what has been rendered so far into a temporary render texture and bind it
// under a property name for the following passes. An unnamed grab ("_GrabTexture") grabs afresh
// at every application; a named one is grabbed once per frame and shared. Textures go back to the
// temporary pool when the render loop finishes.
// Applying a grab pass reaches up from the shader runtime through its grab-pass hooks, which the
// camera library's wiring fills with Apply and ApplyFromCommandBuffer. Threads: main thread
// (render loop) only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Camera;
class RenderTexture;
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
    static RenderTexture* GetGrabTexture(Camera& camera, int32_t passGrabName, bool copyNow, bool* reusedOut);
    static void Apply(int32_t passGrabName, ShaderPassContext& context);
    // Takes the pass's grab texture ahead of a command buffer's execution without copying into
    // it; false when there is none. Its texture property goes into the global pass sheet too.
    static bool PrepareCommandBufferTexture(GrabPassSheetMap& map, const ShaderPass& pass, Camera& camera);
    // Copies into the prepared texture (a named one once per frame, the default at every
    // application) and binds it in the context's sheet; nothing for a name not prepared.
    static void ApplyFromCommandBuffer(int32_t passGrabName, ShaderPassContext& context, GrabPassSheetMap& map);
    // Every grab texture back to the pool.
    static void ReleaseTextures();
    // Forgets the textures without releasing them (the pool destroyed them already).
    static void ResetTextureCache();
};
