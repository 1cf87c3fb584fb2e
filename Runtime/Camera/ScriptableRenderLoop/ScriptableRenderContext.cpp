/*
 * Records a script's drawing calls as a command list and owns the memory those commands point to.
 * Most payloads are carved from 32 KB pages by moving a cursor, while renderer and shadow draws
 * are kept in arrays of their own and their commands carry an index. Recording first tries an
 * inline path that needs room in both the page and the list; otherwise an out-of-line path makes
 * room and tries again. Teardown depends on order, because the buffer references to release are
 * read from payloads inside the pages.
 */
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include <cstring>
#include <type_traits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"

// The extern declaration in the header gives this const pointer external linkage; without it the
// name would be local to this file.
const char* const kStaleRenderContextMessage =
    "The render context is no longer valid: it is released when the render call that made it ends.";

namespace
{
// Also the upper limit for one payload, since a payload never spans two pages. A page holds 4096
// payloads of 8 bytes.
const uint32_t kPayloadPageSize = 0x8000;
const size_t kReservedCommands = 128;
// Hide and don't save, not editable.
const uint32_t kBlitMaterialHideFlags = 61;

// Held by instance id: the engine's final clean-up may destroy the material first, and a later
// context then makes a new one instead of using a dangling pointer.
InstanceID s_BlitMaterial = kInstanceIDNone;

// Null when no id is set, when the id is no longer in the map, or when it names something other
// than a Material. CreateBlitMaterialOnce takes each of these as a reason to create the material
// again.
Material* FindBlitMaterial()
{
    Object* object = s_BlitMaterial != kInstanceIDNone ? FindObjectInIdMap(s_BlitMaterial) : nullptr;
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

// One table serves all contexts. It is built on first use, so it does not depend on the order in
// which static objects are initialised.
ScriptHandleTable& ContextHandles()
{
    static ScriptHandleTable s_Table(kMemRenderer);
    return s_Table;
}

// A missing shader does not stop the context from being built: the id stays as it was, and the
// next context's constructor tries again.
void CreateBlitMaterialOnce()
{
    if (FindBlitMaterial() != nullptr)
        return;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopyWithDepth") : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return;
    }
    s_BlitMaterial = Material::CreateMaterial(shader, kBlitMaterialHideFlags)->GetInstanceID();
}

// Room for one more element, doubling the capacity (from 1) when full.
template<class T>
void ReserveOneMore(dynamic_array<T>& array)
{
    // A list full at 128 elements asks for 256, so a long recording regrows only a few times.
    if (array.size() == array.capacity())
        array.reserve(array.capacity() > 0 ? array.capacity() * 2 : 1);
}

// Returns the index of the new element. The value must not be a reference into the same array,
// because the reserve may move the elements before the copy is made.
template<class T>
size_t AppendDoubling(dynamic_array<T>& array, const T& value)
{
    ReserveOneMore(array);
    array.push_back(value);
    return array.size() - 1;
}

[[gnu::noinline, gnu::cold]] void GrowCommands(dynamic_array<RenderLoopCommand>& commands)
{
    ReserveOneMore(commands);
}

bool HasRoomForOneMore(const dynamic_array<RenderLoopCommand>& commands)
{
    return commands.has_owned_room();
}

// Payloads are carved in multiples of 8 bytes, which keeps every payload's pointer fields aligned.
constexpr uint32_t CarvedPayloadSize(size_t size)
{
    // A 4-byte id takes 8 bytes, 8 stays 8, and 12 becomes (12 + 7) & ~7 = 16.
    return uint32_t((size + 7u) & ~size_t(7u));
}

// The room check of a carve: the cursor and the end are both null when no page could be had.
bool HasPayloadRoom(const char* cursor, const char* end, uint32_t carved)
{
    // Two null pointers differ by 0, so a non-zero size is refused; a size of 0 would pass, so
    // callers must ask for at least one byte. The cursor never passes the end, so the cast cannot
    // wrap.
    return size_t(end - cursor) >= carved;
}

// The caller must have checked for room. Index -1 marks a command whose data is in its payload and
// not in one of the record arrays.
void WriteCommandWithinCapacity(dynamic_array<RenderLoopCommand>& commands, int32_t kind, void* payload)
{
    RenderLoopCommand& command = commands.push_back_within_capacity();
    command.kind = kind;
    command.index = -1;
    command.payload = payload;
}

// Recording is a few stores per command, so the append stays inline and its growth out of the
// way. The command's fields are written in place: building it on the stack first and copying it
// whole makes every append wait on a store that cannot be forwarded to the wider load.
[[gnu::always_inline]] inline void AppendCommand(dynamic_array<RenderLoopCommand>& commands, int32_t kind, int32_t index, void* payload)
{
    if (!HasRoomForOneMore(commands)) [[unlikely]]
    {
        GrowCommands(commands);
        // The growth has logged its failure.
        if (!HasRoomForOneMore(commands))
            return;
    }
    RenderLoopCommand& command = commands.push_back_within_capacity();
    command.kind = kind;
    command.index = index;
    command.payload = payload;
}

// The elements hold no values yet, so the caller must fill them all. The list then belongs to the
// draw record it is stored in, and must be deleted under the same memory label.
dynamic_array<RenderStateMapping>* NewOverrideList(size_t count)
{
    dynamic_array<RenderStateMapping>* list = TOVAN_NEW(dynamic_array<RenderStateMapping>, kMemTempJobAlloc)(kMemTempJobAlloc);
    list->resize_uninitialized(count);
    return list;
}
}

Material* GetRenderContextBlitMaterial()
{
    return FindBlitMaterial();
}

ScriptableRenderContext::ScriptableRenderContext()
    : m_PayloadPages(kMemTempAlloc), m_Commands(kMemDynamicArray), m_TempRTs(kMemTempAlloc), m_TransientSurfaces(kMemTempAlloc),
      m_ShadowDraws(kMemTempAlloc), m_RendererDraws(kMemTempAlloc)
{
    // Must come before BeginPayloadPage, which takes its block from this allocator.
    m_Pages.Init(kMemTempJobAlloc, "ScriptableRenderContext");
    BeginPayloadPage();
    m_Commands.reserve(kReservedCommands);
    CreateBlitMaterialOnce();
    // Registered last, so the handle never names a context that is only partly set up.
    m_ScriptHandle = ContextHandles().Register(this);
}

// The handle is released first, so a script can no longer reach the context while its parts are
// taken down.
ScriptableRenderContext::~ScriptableRenderContext()
{
    (void)ContextHandles().Release(m_ScriptHandle);
    m_CullResults.DestroyAll();
    ReturnPassSurfaces();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (const TempRTEntry& entry : m_TempRTs)
    {
        if (pool != nullptr && entry.texture != nullptr)
            pool->ReleaseTempBuffer(entry.texture);
    }
    m_TempRTs.clear_dealloc();
    // Must run while the commands, the draw records and the pages still exist, since it reads the
    // buffer pointers and the override lists through them.
    ReleaseUnsubmittedCommandBuffers();
    m_Commands.clear_dealloc();
    m_ShadowDraws.clear_dealloc();
    m_RendererDraws.clear_dealloc();
    // The cursor points into a page, so it is dropped before the pages are freed. The page array
    // holds only addresses; the memory itself goes with FreeAllPages.
    m_PayloadCursor = m_PayloadEnd = nullptr;
    m_PayloadPages.clear_dealloc();
    (void)m_Pages.FreeAllPages();
}

// Leaves the commands in the list, so the caller must clear them next: a second call would release
// the same buffers again.
void ScriptableRenderContext::ReleaseUnsubmittedCommandBuffers()
{
    for (const RenderLoopCommand& command : m_Commands)
    {
        if (command.kind == kRenderLoopExecuteCommandBuffer)
            (*static_cast<RenderingCommandBuffer**>(command.payload))->Release();
    }
    // Walks the records and not the commands, so an override list is freed even if the command for
    // its record could not be appended.
    for (DrawRenderersRecord& record : m_RendererDraws)
    {
        if (record.stateOverrides != nullptr)
            TOVAN_DELETE(record.stateOverrides, kMemTempJobAlloc);
        record.stateOverrides = nullptr;
    }
}

// Only empties the lists. Buffer references and override lists must have been dropped before,
// because the pointers to them are lost here.
void ScriptableRenderContext::ResetCommands()
{
    // The storage stays for the next recording, which is usually about as long: freeing it here
    // made every Submit pay for regrowing the lists and touching fresh pages again. The context's
    // destruction frees it.
    m_Commands.clear();
    m_ShadowDraws.clear();
    m_RendererDraws.clear();
    // Back to the first page: the call below hands out page 0 again without allocating, and new
    // payloads overwrite the old ones.
    m_NextPayloadPage = 0;
    BeginPayloadPage();
}

void ScriptableRenderContext::BeginPayloadPage()
{
    char* page = nullptr;
    // With three kept pages and m_NextPayloadPage at 1, this takes page 1 and moves on to 2; a new
    // block is allocated only once the index reaches 3. What was left of the previous page stays
    // unused until the next reset.
    if (m_NextPayloadPage < m_PayloadPages.size())
        page = m_PayloadPages[m_NextPayloadPage++];
    else if ((page = static_cast<char*>(m_Pages.AllocateBlock(kPayloadPageSize))) != nullptr)
    {
        m_PayloadPages.push_back(page);
        m_NextPayloadPage = m_PayloadPages.size();
    }
    // After a failed allocation both pointers are null, so the next recording call finds no room
    // and comes back here to try again.
    m_PayloadCursor = page;
    m_PayloadEnd = page != nullptr ? page + kPayloadPageSize : nullptr;
}

// Recording is a few stores per command: the common case (room in the page and in the list) stays
// inline in each recording call, with nothing to save, and the rest goes out of line.
[[gnu::always_inline]] inline void* ScriptableRenderContext::AllocatePayload(int32_t kind, uint32_t size)
{
    const uint32_t carved = CarvedPayloadSize(size);
    char* payload = m_PayloadCursor;
    // Both room checks come before either the cursor or the list changes, so no command is added
    // without its payload and no page space is used up without a command.
    if (!HasPayloadRoom(payload, m_PayloadEnd, carved) || !HasRoomForOneMore(m_Commands)) [[unlikely]]
        return AllocatePayloadAfterGrowth(kind, size);
    // The carved bytes may still hold data from an earlier recording, so each caller has to write
    // or zero them.
    m_PayloadCursor = payload + carved;
    WriteCommandWithinCapacity(m_Commands, kind, payload);
    return payload;
}

// Takes the value by copy, so the call does not depend on anything in the caller's stack frame.
template<class T>
void ScriptableRenderContext::RecordValueAfterGrowth(int32_t kind, T value)
{
    if (void* payload = AllocatePayloadAfterGrowth(kind, sizeof(T)))
        std::memcpy(payload, &value, sizeof(T));
}

// The value is written on the fast path itself and the rest is a tail call, so that path has no
// null check and nothing to keep across a call.
template<class T>
[[gnu::always_inline]] inline void ScriptableRenderContext::RecordValue(int32_t kind, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "payloads are plain bytes");
    constexpr uint32_t kCarved = CarvedPayloadSize(sizeof(T));
    char* payload = m_PayloadCursor;
    if (HasPayloadRoom(payload, m_PayloadEnd, kCarved) && HasRoomForOneMore(m_Commands)) [[likely]]
    {
        m_PayloadCursor = payload + kCarved;
        WriteCommandWithinCapacity(m_Commands, kind, payload);
        std::memcpy(payload, &value, sizeof(T));
        return;
    }
    RecordValueAfterGrowth(kind, value);
}

void* ScriptableRenderContext::AllocatePayloadAfterGrowth(int32_t kind, uint32_t size)
{
    const uint32_t carved = CarvedPayloadSize(size);
    // The page and the list are extended separately, and only the one that is short. A size above
    // a whole page still fails the check below and yields null.
    if (!HasPayloadRoom(m_PayloadCursor, m_PayloadEnd, carved))
        BeginPayloadPage();
    if (!HasRoomForOneMore(m_Commands))
        GrowCommands(m_Commands);
    // The page allocator or the list's growth has logged the failure.
    if (!HasPayloadRoom(m_PayloadCursor, m_PayloadEnd, carved) || !HasRoomForOneMore(m_Commands))
        return nullptr;
    // Both checks have just passed, so this call takes the inline path and cannot return here.
    return AllocatePayload(kind, size);
}

void ScriptableRenderContext::AppendRendererDraw(const DrawRenderersRecord& settings, dynamic_array<RenderStateMapping>* overrides)
{
    DrawRenderersRecord record;
    // Copies only the leading bytes that make up the script's settings; the override pointer is
    // set separately below.
    std::memcpy(static_cast<void*>(&record), &settings, kScriptDrawRendererSettingsSize);
    // Whatever the settings held in this field is replaced, so the record refers only to a list
    // made by this context, or to null when the draw has no overrides.
    record.stateOverrides = overrides;
    const size_t index = AppendDoubling(m_RendererDraws, record);
    // The index is the lasting way to the record: a later append may move the array, and the
    // address stored here does not follow it.
    AppendCommand(m_Commands, kRenderLoopDrawRenderers, int32_t(index), &m_RendererDraws[index]);
}

void ScriptableRenderContext::DrawRenderers(const DrawRenderersRecord& settings)
{
    AppendRendererDraw(settings, nullptr);
}

void ScriptableRenderContext::DrawRenderersWithState(const DrawRenderersRecord& settings, const RenderStateBlock& state)
{
    // A single state block is stored as a list of one mapping, so both kinds of override reach the
    // record in the same form.
    dynamic_array<RenderStateMapping>* list = NewOverrideList(1);
    (*list)[0].renderType = 0;
    (*list)[0].stateBlock = state;
    AppendRendererDraw(settings, list);
}

void ScriptableRenderContext::DrawRenderersWithStateMap(const DrawRenderersRecord& settings, const RenderStateMapping* mappings, int32_t count)
{
    // A count of 0 is accepted even with a null pointer, and gives the record an empty list, not
    // the null that plain DrawRenderers stores.
    if (count < 0 || (count > 0 && mappings == nullptr))
    {
        ErrorString("DrawRenderers: the state mapping count must lie within the mapping array.");
        return;
    }
    dynamic_array<RenderStateMapping>* list = NewOverrideList(size_t(count));
    if (count > 0)
        std::memcpy(list->data(), mappings, size_t(count) * sizeof(RenderStateMapping));
    AppendRendererDraw(settings, list);
}

void ScriptableRenderContext::DrawShadows(const DrawShadowsSettings& settings)
{
    // The settings are copied, so the caller may change or discard its own after the call.
    const size_t index = AppendDoubling(m_ShadowDraws, settings);
    AppendCommand(m_Commands, kRenderLoopDrawShadows, int32_t(index), &m_ShadowDraws[index]);
}

void ScriptableRenderContext::ExecuteCommandBuffer(RenderingCommandBuffer& buffer)
{
    void* payload = AllocatePayload(kRenderLoopExecuteCommandBuffer, sizeof(RenderingCommandBuffer*));
    if (payload == nullptr)
        return;
    // The reference is taken only once the payload exists, so a failed recording leaves the
    // buffer's count unchanged.
    buffer.Retain();
    RenderingCommandBuffer* pointer = &buffer;
    std::memcpy(payload, &pointer, sizeof(pointer));
}

void ScriptableRenderContext::SetupCameraProperties(int32_t cameraInstanceID)
{
    RecordValue(kRenderLoopSetupCameraProperties, cameraInstanceID);
}

void ScriptableRenderContext::DrawSkybox(int32_t cameraInstanceID)
{
    RecordValue(kRenderLoopDrawSkybox, cameraInstanceID);
}

bool ScriptableRenderContext::BeginRenderPass(int32_t width, int32_t height, int32_t samples, RenderPassAttachment* const* colors, int32_t colorCount,
                                              RenderPassAttachment* depth)
{
    // Checked before AllocatePayload, which appends the command at once; a refusal after that
    // would leave a half-filled command in the list.
    if (colorCount < 0 || colorCount > kMaxRenderPassAttachments)
    {
        ErrorString(FormatString("BeginRenderPass: %d colour attachments given, at most 8 are supported.", colorCount).c_str());
        return false;
    }
    void* memory = AllocatePayload(kRenderLoopBeginRenderPass, sizeof(BeginRenderPassPayload));
    if (memory == nullptr)
        return false;
    BeginRenderPassPayload* payload = static_cast<BeginRenderPassPayload*>(memory);
    // Clears what an earlier recording left in the page, so the colour slots beyond colorCount
    // read as null.
    std::memset(payload, 0, sizeof(*payload));
    payload->width = width;
    payload->height = height;
    payload->sampleCount = uint8_t(samples);
    // The depth attachment is always counted, even when depth is null: 3 colours give 4, and the
    // limit of 8 gives 9.
    payload->attachmentCount = uint8_t(colorCount + 1);
    payload->depth = depth;
    for (int32_t i = 0; i < colorCount; ++i)
        payload->colors[i] = colors[i];
    return true;
}

bool ScriptableRenderContext::BeginSubPass(RenderPassAttachment* const* colors, int32_t colorCount, RenderPassAttachment* const* inputs, int32_t inputCount,
                                           bool readOnlyDepth)
{
    if (colorCount < 0 || colorCount > kMaxRenderPassAttachments || inputCount < 0 || inputCount > kMaxRenderPassAttachments)
    {
        ErrorString(FormatString("BeginSubPass: %d colour and %d input attachments given, at most 8 of each are supported.", colorCount, inputCount).c_str());
        return false;
    }
    void* memory = AllocatePayload(kRenderLoopBeginSubPass, sizeof(BeginSubPassPayload));
    if (memory == nullptr)
        return false;
    BeginSubPassPayload* payload = static_cast<BeginSubPassPayload*>(memory);
    std::memset(payload, 0, sizeof(*payload));
    payload->colorCount = uint8_t(colorCount);
    // The count and the flag share one byte: 2 inputs with read-only depth give 0x82, without it
    // 0x02. The limit of 8 inputs keeps the count clear of the top bit.
    payload->inputsAndReadOnlyDepth = uint8_t(inputCount | (readOnlyDepth ? 0x80 : 0));
    for (int32_t i = 0; i < colorCount; ++i)
        payload->colors[i] = colors[i];
    for (int32_t i = 0; i < inputCount; ++i)
        payload->inputs[i] = inputs[i];
    return true;
}

void ScriptableRenderContext::EndRenderPass()
{
    if (void* payload = AllocatePayload(kRenderLoopEndRenderPass, 8))
    {
        std::memset(payload, 0, 8);
        // Sets this payload apart from the one AppendRawCommand writes for the same kind, which is
        // 8 zero bytes.
        static_cast<uint8_t*>(payload)[0] = 1;
    }
}

void ScriptableRenderContext::AppendRawCommand(int32_t kind)
{
    if (void* payload = AllocatePayload(kind, 8))
        std::memset(payload, 0, 8);
}

ScriptableRenderContext* ResolveRenderContextHandle(ScriptHandle handle, ScriptHandleStatus& status)
{
    // The table hands back an untyped pointer. The cast holds because only contexts are registered
    // in this table.
    ScriptableRenderContext* context = static_cast<ScriptableRenderContext*>(ContextHandles().Resolve(handle, status));
    // Only the invalid status is logged; a null handle gives null silently, and the caller can
    // tell the two apart by the status.
    if (status == kScriptHandleInvalid)
        LogMessageOnce(kStaleRenderContextMessage, kLogError, 0);
    return context;
}
