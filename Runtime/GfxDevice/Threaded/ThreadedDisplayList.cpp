/*
 * Replays a recorded block of graphics commands after overwriting chosen byte ranges in it with
 * values current at the time of the call. Each patch names a value and its place in the recording;
 * the value comes from the client's built-in parameters or the caller's property sheet, and gaps
 * get a default. A serializing client queues the list pointer followed by the gathered values, to
 * be read back into the recording before it is run; otherwise the values are placed and the
 * commands run at once. Writer and reader both walk the patches kind by kind, so their order and
 * sizes must stay identical.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/Threaded/ClientRecordingState.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Indexed by patch kind, in step with kPatchPropertyKind below, and valid just for the three kinds
// before kValuePatchTexture. Textures and buffers have fixed sizes of their own.
const uint32_t kPatchElementSize[3] = {4, 16, 64};
const ShaderPropertyKind kPatchPropertyKind[3] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix};
const float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Must equal sizeof(GfxTextureBinding): FetchTextureBinding copies the whole struct, while the
// walks over the sections advance by this constant.
const uint32_t kTextureBindingSize = 12;
const uint32_t kBufferValueSize = 4;

uint32_t Needed(const ValuePatch& patch) { return patch.neededCount; }

// The missing value of a kind: 0, (0, 0, 0, 0), the identity matrix.
void FillMissing(int kind, uint8_t* destination, uint32_t count)
{
    // A matrix array that needs 4 elements and got 1 receives three identities here, starting 64
    // bytes into its section. A count of zero writes nothing.
    if (kind == kValuePatchMatrix)
        for (uint32_t i = 0; i < count; ++i)
            memcpy(destination + size_t(i) * 64, kIdentityMatrix, 64);
    else
        memset(destination, 0, size_t(count) * kPatchElementSize[kind]);
}

// A recorded sheet offset is trusted only when the whole value lies inside this sheet's values:
// a list may be replayed with a sheet of another layout than the one it was recorded with.
bool RecordedOffsetFits(const ShaderPropertySheet& sheet, int32_t offset, size_t bytes)
{
    // The sign is tested first because a negative offset cast to size_t would become huge. With 96
    // bytes of values, a matrix at offset 32 fits exactly (32 + 64 = 96), and one at 48 does not.
    return offset >= 0 && size_t(offset) + bytes <= sheet.GetValueSize();
}

// The sheet's descriptor of a property of a kind, or false.
bool FindInSheet(const ShaderPropertySheet& sheet, int32_t nameId, ShaderPropertyKind kind, uint32_t& offset, uint32_t& count)
{
    const int32_t index = sheet.Find(FastPropertyName(nameId), kind);
    // On failure offset and count are left untouched, so callers read them just after a true
    // result.
    if (index < 0)
        return false;
    const uint32_t descriptor = sheet.GetDescriptor(index);
    offset = ShaderPropertySheet::GetOffset(descriptor);
    count = uint32_t(ShaderPropertySheet::GetArraySize(descriptor));
    return true;
}

// Copies up to the patch's element count from the built-in block or the sheet and answers the
// number copied; the caller fills the rest with the missing value.
uint32_t FetchPatchValue(const ValuePatch& patch, int kind, const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* sheet,
                         uint8_t* destination)
{
    const uint32_t elementSize = kPatchElementSize[kind];
    const uint32_t needed = Needed(patch);
    const int32_t kindBits = patch.nameId & FastPropertyName::kBuiltinMask;
    // A nameId of -1 means no property, but as an integer it has every bit set and would look
    // built-in, hence the separate test.
    if (patch.nameId != -1 && kindBits != 0)
    {
        const int32_t index = patch.nameId & ~FastPropertyName::kBuiltinMask;
        const uint8_t* source = nullptr;
        size_t available = 0;
        if (kindBits == FastPropertyName::kBuiltinVectorMask && index < kBuiltinVectorParamCount)
        {
            source = reinterpret_cast<const uint8_t*>(builtins.vectors[index]);
            available = size_t(GetBuiltinVectorArraySize(index)) * 16;
        }
        else if (kindBits == FastPropertyName::kBuiltinMatrixMask && index < kBuiltinMatrixParamCount)
        {
            source = reinterpret_cast<const uint8_t*>(&builtins.matrices[index]);
            available = size_t(GetBuiltinMatrixArraySize(index)) * 64;
        }
        // Counts whole elements of the patch's own kind, which may differ from the kind of the
        // source. Six floats wanted from a single built-in vector give 16 / 4 = 4 copied and 2
        // left to the default; a matrix wanted from that vector gives 16 / 64 = 0, so it becomes
        // the identity. An index out of range leaves available at 0.
        const uint32_t copied = std::min(needed, uint32_t(available / elementSize));
        if (source != nullptr)
            memcpy(destination, source, size_t(copied) * elementSize);
        return source != nullptr ? copied : 0;
    }
    if (sheet == nullptr || patch.nameId == -1)
        return 0;
    const uint32_t recordedCount = patch.availableCount;
    // The range test below covers the clipped count, not the recorded one: needing 2 matrices of a
    // recorded 8 checks 128 bytes.
    const uint32_t recordedCopy = std::min(needed, recordedCount);
    if (RecordedOffsetFits(*sheet, patch.sourcePosition, size_t(recordedCopy) * elementSize))
    {
        memcpy(destination, sheet->GetValueData() + patch.sourcePosition, size_t(recordedCopy) * elementSize);
        return recordedCopy;
    }
    // Reached when the recorded position is negative or runs past this sheet's values. The
    // property is then looked up by name and kind, and its count in this sheet replaces the
    // recorded one.
    uint32_t offset = 0, count = 0;
    if (!FindInSheet(*sheet, patch.nameId, kPatchPropertyKind[kind], offset, count))
        return 0;
    const uint32_t copied = std::min(needed, count);
    if (size_t(offset) + size_t(copied) * elementSize > sheet->GetValueSize())
        return 0;
    memcpy(destination, sheet->GetValueData() + offset, size_t(copied) * elementSize);
    return copied;
}

// Writes one texture binding in full on each path, because the destination may be freshly reserved
// memory. The first two fields are seeded from the patch; the texture itself comes from the
// built-in textures or from an entry in the sheet.
void FetchTextureBinding(const ValuePatch& patch, const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* sheet, uint8_t* destination)
{
    GfxTextureBinding binding = {patch.extra, int32_t(patch.extra2), 0};
    const int32_t index = patch.nameId & ~FastPropertyName::kBuiltinMask;
    if (patch.nameId != -1 && (patch.nameId & FastPropertyName::kBuiltinMask) == FastPropertyName::kBuiltinTextureMask)
    {
        if (index < kBuiltinTextureParamCount)
            binding.textureId = builtins.textures[index].textureID;
        memcpy(destination, &binding, sizeof(binding));
        return;
    }
    const TexturePropertyEntry* entry = nullptr;
    // Unlike plain values, a negative recorded position is not looked up by name here; it goes
    // straight to the zeroed binding. The lookup serves positions that were recorded but do not
    // fit this sheet.
    if (sheet != nullptr && patch.sourcePosition >= 0)
    {
        if (RecordedOffsetFits(*sheet, patch.sourcePosition, sizeof(TexturePropertyEntry)))
            entry = sheet->GetTextureEntryAt(patch.sourcePosition);
        else
        {
            uint32_t offset = 0, count = 0;
            if (FindInSheet(*sheet, patch.nameId, kShaderPropTexture, offset, count) && size_t(offset) + sizeof(TexturePropertyEntry) <= sheet->GetValueSize())
                entry = sheet->GetTextureEntryAt(int32_t(offset));
        }
    }
    if (entry == nullptr)
    {
        memset(destination, 0, kTextureBindingSize);
        return;
    }
    ResolveTextureBinding(*entry, binding.unit, binding.samplerIndex, &binding);
    memcpy(destination, &binding, sizeof(binding));
}

// Fetches a four-byte value from the recorded position, or by name when that does not fit. Without
// a sheet, a name or a match, zero is written.
void FetchBufferValue(const ValuePatch& patch, const ShaderPropertySheet* sheet, uint8_t* destination)
{
    uint32_t value = 0;
    if (sheet != nullptr && patch.nameId != -1)
    {
        uint32_t offset = 0, count = 0;
        if (RecordedOffsetFits(*sheet, patch.sourcePosition, kBufferValueSize))
            memcpy(&value, sheet->GetValueData() + patch.sourcePosition, kBufferValueSize);
        else if (FindInSheet(*sheet, patch.nameId, kShaderPropBuffer, offset, count) && size_t(offset) + kBufferValueSize <= sheet->GetValueSize())
            memcpy(&value, sheet->GetValueData() + offset, kBufferValueSize);
    }
    memcpy(destination, &value, kBufferValueSize);
}

// The one place that defines how many bytes a patch occupies, both in the gathered sections and in
// the recorded bytes. Three vectors take 3 * 16 = 48 bytes; a texture takes 12 whatever its needed
// count.
uint32_t PatchBytes(int kind, const ValuePatch& patch)
{
    if (kind == kValuePatchTexture)
        return kTextureBindingSize;
    if (kind == kValuePatchBuffer)
        return kBufferValueSize;
    return Needed(patch) * kPatchElementSize[kind];
}

// Where a patch's bytes go in the recorded bytes; null when the record points outside them.
uint8_t* PatchTarget(uint8_t* bytes, uint32_t size, int kind, const ValuePatch& patch)
{
    // The 64-bit length makes the sum below 64-bit as well, so a destination near the 32-bit limit
    // fails the comparison instead of wrapping. In 256 recorded bytes, a vector at 240 fits and
    // one at 244 does not.
    const uint64_t length = PatchBytes(kind, patch);
    return patch.destination + length <= size ? bytes + patch.destination : nullptr;
}
}

// Takes its own copy of the recorded bytes, since each call patches them in place. The client is
// kept by pointer and not owned; it must still be alive whenever Call falls back to it.
ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& client, const void* bytes, uint32_t size, const ClientRecordingState& state)
    : m_Client(&client)
    , m_Bytes(static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemGfxDevice, size != 0 ? size : 1, 16)))
    , m_Size(size)
    , m_ShadersSet(state.shadersSet)
    , m_StencilBits(state.stencilBits)
{
    memcpy(m_Bytes, bytes, size);
    for (int kind = 0; kind < kValuePatchKindCount; ++kind)
    {
        m_Patches.patches[kind] = state.patches.patches[kind];
        m_Patches.totals[kind] = state.patches.totals[kind];
    }
    memcpy(m_StageBound, state.stageBound, sizeof(m_StageBound));
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    TOVAN_FREE(kMemGfxDevice, m_Bytes);
}

void ThreadedDisplayList::Destroy()
{
    ThreadedDisplayList* self = this;
    TOVAN_DELETE(self, kMemGfxDevice);
}

// Both ends of the stream derive the size from the same patches, so it is not sent. A patch of 2
// floats, one of 1 vector and one texture give 8 + 16 + 12 = 36 bytes.
uint32_t ThreadedDisplayList::GetPatchedValuesSize() const
{
    uint64_t size = 0;
    for (int kind = 0; kind < kValuePatchKindCount; ++kind)
        for (const ValuePatch& patch : m_Patches.patches[kind])
            size += PatchBytes(kind, patch);
    return uint32_t(size);
}

// The five sections back to back: floats, vectors, matrices, textures, buffers.
void ThreadedDisplayList::FillValues(const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins, uint8_t* sections)
{
    uint8_t* at = sections;
    for (int kind = 0; kind < kValuePatchTexture; ++kind)
        for (const ValuePatch& patch : m_Patches.patches[kind])
        {
            const uint32_t needed = Needed(patch);
            const uint32_t copied = FetchPatchValue(patch, kind, builtins, sheet, at);
            FillMissing(kind, at + size_t(copied) * kPatchElementSize[kind], needed - copied);
            // Advances by the needed count, not the copied one, so the next patch starts where the
            // readers expect it even when the source was short.
            at += size_t(needed) * kPatchElementSize[kind];
        }
    for (const ValuePatch& patch : m_Patches.patches[kValuePatchTexture])
    {
        FetchTextureBinding(patch, builtins, sheet, at);
        at += kTextureBindingSize;
    }
    for (const ValuePatch& patch : m_Patches.patches[kValuePatchBuffer])
    {
        FetchBufferValue(patch, sheet, at);
        at += kBufferValueSize;
    }
}

// Puts the gathered values straight into the stream, without touching the recorded bytes. Each
// queued call thus carries its own values, and a later call with another sheet does not disturb an
// earlier one still waiting.
void ThreadedDisplayList::WritePatchedValues(GfxCommandStream& stream, const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins)
{
    const uint32_t size = GetPatchedValuesSize();
    if (size == 0)
        return;
    // Each element size is a multiple of 4, so the rounding leaves the size unchanged and matches
    // the unrounded size read by ReadPatchedValues. A new kind with an odd size would break that
    // match.
    if (void* sections = stream.WriteReserve((size + 3) & ~3u))
        FillValues(sheet, builtins, static_cast<uint8_t*>(sections));
}

// Counterpart of WritePatchedValues: takes the same number of bytes from the stream and spreads
// them over the recorded bytes, which must happen before Run. If the stream cannot supply them,
// the recording keeps the values it had.
void ThreadedDisplayList::ReadPatchedValues(GfxCommandStream& stream)
{
    const uint32_t size = GetPatchedValuesSize();
    if (size == 0)
        return;
    const uint8_t* at = stream.ReadBytes(size);
    if (at == nullptr)
        return;
    for (int kind = 0; kind < kValuePatchKindCount; ++kind)
        for (const ValuePatch& patch : m_Patches.patches[kind])
        {
            const uint32_t length = PatchBytes(kind, patch);
            if (uint8_t* target = PatchTarget(m_Bytes, m_Size, kind, patch))
                memcpy(target, at, length);
            // Moves on even when the patch had no valid target, or all following patches would
            // receive their neighbour's bytes.
            at += length;
        }
}

// The direct route, with no stream between: gathers into a temporary block and overwrites the
// recorded bytes on the calling thread. The values remain there until the next call replaces them.
void ThreadedDisplayList::PatchValues(const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins)
{
    const uint32_t size = GetPatchedValuesSize();
    if (size == 0)
        return;
    // The values are gathered first, then placed: patches of one kind are not contiguous.
    uint8_t* sections = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemTempAlloc, size, 16));
    FillValues(sheet, builtins, sections);
    const uint8_t* at = sections;
    for (int kind = 0; kind < kValuePatchKindCount; ++kind)
        for (const ValuePatch& patch : m_Patches.patches[kind])
        {
            const uint32_t length = PatchBytes(kind, patch);
            if (uint8_t* target = PatchTarget(m_Bytes, m_Size, kind, patch))
                memcpy(target, at, length);
            at += length;
        }
    TOVAN_FREE(kMemTempAlloc, sections);
}

void ThreadedDisplayList::Run(GfxDeviceWorker& worker)
{
    // The stream reads m_Bytes in place and starts at the beginning on each run, so one list can
    // be replayed any number of times.
    GfxCommandStream stream(kMemGfxDevice);
    stream.InitReadOnly(m_Bytes, m_Size);
    worker.EnterReplay();
    // The recording ends with EndRecording; a read that cannot be satisfied ends it too.
    while (stream.GetReadTotal() < m_Size && !ExecuteGfxCommand(worker, stream))
    {
    }
    worker.LeaveReplay();
}

// Prefers the current device when it is a GfxDeviceClient. The cast yields null for no device as
// well as for another type, and then the client the list was created with is used.
void ThreadedDisplayList::Call(const ShaderPropertySheet* properties)
{
    GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(GetGfxDeviceRaw());
    CallOn(client != nullptr ? *client : *m_Client, properties);
}

void ThreadedDisplayList::CallOn(GfxDeviceClient& client, const ShaderPropertySheet* properties)
{
    if (client.IsRecording())
    {
        // A call inside a recording would be replayed with values frozen now and one reference
        // for any number of replays.
        ErrorString("A display list cannot be called while another one is recorded");
        return;
    }
    const BuiltinShaderParamValues& builtins = client.GetBuiltinParamValues();
    if (client.IsSerializing())
    {
        // The worker drops this reference once it has run the list.
        AddRef();
        GfxCommandStream& stream = *client.GetCurrentStream();
        client.BeginCommand(kGfxCommandCallDisplayList);
        // Just the pointer travels, not the recorded bytes, which is why the reference has to be
        // taken before EndCommand publishes the command: the worker may run the list and drop its
        // reference immediately afterwards.
        stream.WriteValue<ThreadedDisplayList*>(this);
        WritePatchedValues(stream, properties, builtins);
        client.EndCommand(kAfterPublish);
    }
    else
    {
        // Nothing is queued here, so the list is patched and finished before this returns and
        // needs no extra reference.
        PatchValues(properties, builtins);
        Run(client.GetWorker());
    }
    // The replayed commands did not pass through the client's own calls, so its record of bound
    // stages is brought up to date by hand. A list that set no shaders leaves that record as it
    // was, whereas the stencil bits are applied after every call that gets this far.
    if (m_ShadersSet)
        memcpy(client.GetActiveRecordingState().stageBound, m_StageBound, sizeof(m_StageBound));
    client.SetStencilRefOrBits(m_StencilBits);
}
