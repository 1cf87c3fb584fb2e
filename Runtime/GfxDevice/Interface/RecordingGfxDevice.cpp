/*
 * Turns device calls into a log of names and argument text, then answers them from a replaceable
 * function or, when none is set, from the null device. The device API list, included under a
 * macro, generates one such body per entry. The dynamic VBO made by the device writes its chunk
 * calls into the same log and gives the device a record of each draw, so a test reads both from
 * one place. A small back-end factory at the end logs creation requests and makes a device only
 * for the renderer types a test has listed.
 */
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include <algorithm>
#include <cstdio>
#include <type_traits>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The branch order matters: bool is also an integral type and would print as 1 or 0, text pointers
// would print as addresses, and a function pointer cannot be cast to const void* as the general
// pointer branch does.
template<class T>
void AppendArgument(std::string& out, const T& value)
{
    // The longest text written here is a rectangle: four ints of up to 11 characters, three commas
    // and two brackets make 49, plus the terminator.
    char text[64];
    if constexpr (std::is_same_v<T, bool>)
        out += value ? "true" : "false";
    else if constexpr (std::is_floating_point_v<T>)
    {
        // %g keeps six significant digits: 0.1f logs as "0.1" and 1234567 as "1.23457e+06", so
        // values that differ further down look equal in the log.
        snprintf(text, sizeof(text), "%g", double(value));
        out += text;
    }
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    {
        // Widening first keeps 32-bit unsigned values positive: 0xFFFFFFFF logs as 4294967295.
        // Enums log as their number.
        snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
        out += text;
    }
    else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
        out += value != nullptr ? value : "null";
    else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
        out += value != nullptr ? "function" : "null";
    else if constexpr (std::is_pointer_v<T>)
    {
        if (value == nullptr)
            out += "null";
        else
        {
            snprintf(text, sizeof(text), "%p", static_cast<const void*>(value));
            out += text;
        }
    }
    else if constexpr (std::is_same_v<T, RectInt>)
    {
        snprintf(text, sizeof(text), "(%d,%d,%d,%d)", value.x, value.y, value.width, value.height);
        out += text;
    }
    else
        out += "{}";
}

// Joins the arguments from left to right: (3, true, 0.5f) becomes "3, true, 0.5".
template<class... A>
std::string FormatArguments(const A&... values)
{
    std::string out;
    bool first = true;
    auto add = [&](const auto& value) {
        if (!first)
            out += ", ";
        first = false;
        AppendArgument(out, value);
    };
    (add(values), ...);
    (void)add; // a call without arguments adds nothing
    return out;
}

std::vector<int32_t> s_AvailableBackEnds;
}

// `params` and `args` arrive with their parentheses, so `FormatArguments args` is a complete call.
// Recording comes first, so device calls made from inside an answer follow their caller in the
// log. The qualified NullGfxDevice call bypasses virtual dispatch and cannot come back here.
#define GFX_RECORDING_BODY(kind, ret, name, params, args) \
    ret RecordingGfxDevice::name params \
    { \
        Record(#name, FormatArguments args); \
        if (answers.name) \
            return answers.name args; \
        return NullGfxDevice::name args; \
    }
// The header expands the same list into the answer fields and the overrides, so these three stay
// in step when an entry changes.
#define GFX_API(kind, ret, name, params, args, answer) GFX_RECORDING_BODY(kind, ret, name, params, args)
#include "Runtime/GfxDevice/Interface/GfxDeviceApi.inc"
#undef GFX_API
#undef GFX_RECORDING_BODY

RecordingGfxDevice::RecordingGfxDevice()
{
    // GetRecordingVBO casts the device's dynamic VBO without a check, so a test that replaces this
    // answer must still return a RecordingDynamicVBO if it uses that accessor.
    answers.CreateDynamicVBO = [this]() -> DynamicVBO* { return new RecordingDynamicVBO(*this); };
    // Immediate mode runs the shared implementation (the null device drops it) so that its chunks
    // reach the recording dynamic VBO.
    answers.ImmediateVertex = [this](float x, float y, float z) { GfxDevice::ImmediateVertex(x, y, z); };
    // The GfxDevice:: qualifier is essential: a plain call would enter the recorded override, find
    // this answer again and recurse without end.
    answers.ImmediateNormal = [this](float x, float y, float z) { GfxDevice::ImmediateNormal(x, y, z); };
    answers.ImmediateColor = [this](float r, float g, float b, float a) { GfxDevice::ImmediateColor(r, g, b, a); };
    answers.ImmediateTexCoordAll = [this](float x, float y, float z) { GfxDevice::ImmediateTexCoordAll(x, y, z); };
    answers.ImmediateTexCoord = [this](int unit, float x, float y, float z) { GfxDevice::ImmediateTexCoord(unit, x, y, z); };
    answers.ImmediateBegin = [this](int type, uint32_t mask) { GfxDevice::ImmediateBegin(type, mask); };
    answers.ImmediateEnd = [this]() { GfxDevice::ImmediateEnd(); };
    // The setters and getters below share public fields, so a test can also set or read the state
    // directly without adding to the log.
    answers.SetViewport = [this](const RectInt& rect) { viewport = rect; };
    answers.GetViewport = [this]() { return viewport; };
    answers.IsShaderActive = [this](int) { return shaderActive; };
    answers.SetWireframe = [this](bool wire) { wireframe = wire; };
    answers.GetWireframe = [this]() { return wireframe; };
    // The base class's constructor ran before the answers existed: start from a clean log.
    m_Calls.clear();
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    // The dynamic VBO refers back to this device; delete it while the device is whole.
    DeleteDynamicVBO();
}

// Names compare by content and must match exactly; chunk calls are logged with a prefix, as in
// "DynamicVBO::DrawChunk". Record locks but the readers do not, so read the log when no other
// thread is recording.
size_t RecordingGfxDevice::Count(const char* name) const
{
    return size_t(std::count_if(m_Calls.begin(), m_Calls.end(), [name](const RecordedCall& c) { return c.name == name; }));
}

std::vector<RecordedCall> RecordingGfxDevice::CallsNamed(const char* name) const
{
    std::vector<RecordedCall> found;
    for (const RecordedCall& call : m_Calls)
        if (call.name == name)
            found.push_back(call);
    return found;
}

std::vector<std::string> RecordingGfxDevice::Names() const
{
    std::vector<std::string> names;
    for (const RecordedCall& call : m_Calls)
        names.push_back(call.name);
    return names;
}

RecordingDynamicVBO::RecordingDynamicVBO(RecordingGfxDevice& device)
    : DeviceBufferDynamicVBO(device, kBufferPerChunk, 0, 0, true), m_Device(device)
{
}

bool RecordingDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk)
{
    m_Device.Record("DynamicVBO::GetChunk", FormatArguments(vertexStride, maxVertices, maxIndices, int(mode)));
    // The request is already logged, so a refused chunk still counts as a call, and `chunk` is
    // left untouched.
    if (refuseChunks)
        return false;
    return DeviceBufferDynamicVBO::GetChunk(vertexStride, maxVertices, maxIndices, mode, chunk);
}

void RecordingDynamicVBO::ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    m_Device.Record("DynamicVBO::ReleaseChunk", FormatArguments(vertexCount, indexCount));
    DeviceBufferDynamicVBO::ReleaseChunk(chunk, vertexCount, indexCount);
}

void RecordingDynamicVBO::DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration)
{
    m_Device.Record("DynamicVBO::DrawChunk", FormatArguments(chunk.vertexCount, chunk.indexCount, channelMask, channelLayout));
    // Taken before the base class draws, while the chunk is as the caller passed it. Null parts
    // mark a draw of the whole chunk.
    RecordDraw(chunk, channelMask, nullptr, 0);
    DeviceBufferDynamicVBO::DrawChunk(chunk, channelMask, channelLayout, vertexDeclaration);
}

void RecordingDynamicVBO::DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange* parts,
                                         uint32_t partCount)
{
    m_Device.Record("DynamicVBO::DrawChunkParts", FormatArguments(chunk.vertexCount, chunk.indexCount, channelMask, partCount));
    RecordDraw(chunk, channelMask, parts, partCount);
    DeviceBufferDynamicVBO::DrawChunkParts(chunk, channelMask, vertexDeclaration, parts, partCount);
}

void RecordingDynamicVBO::RecordDraw(const DynamicVBOChunk& chunk, uint32_t channelMask, const DynamicVBODrawRange* parts, uint32_t partCount)
{
    // The numeric fields have no defaults, so a new one must be assigned below like the others.
    RecordedChunkDraw draw;
    if (keepChunkBytes && chunk.vertices != nullptr)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(chunk.vertices);
        // Four vertices with a stride of 24 copy 96 bytes. The cast makes the product size_t wide,
        // and the chunk's memory must still be readable at draw time.
        draw.vertices.assign(bytes, bytes + size_t(chunk.vertexCount) * chunk.vertexStride);
    }
    if (keepChunkBytes && chunk.indices != nullptr)
        draw.indices.assign(chunk.indices, chunk.indices + chunk.indexCount);
    draw.vertexCount = chunk.vertexCount;
    draw.indexCount = chunk.indexCount;
    draw.stride = chunk.vertexStride;
    draw.channelMask = channelMask;
    draw.renderMode = int(chunk.renderMode);
    if (parts != nullptr)
        draw.parts.assign(parts, parts + partCount);
    m_Device.AddChunkDraw(std::move(draw));
}

// One list for the whole process: requests pile up across tests until a caller clears it through
// this reference.
std::vector<RecordedBackEndRequest>& RecordedBackEndRequests()
{
    static std::vector<RecordedBackEndRequest> requests;
    return requests;
}

void SetRecordingBackEndAvailability(std::vector<int32_t> available)
{
    s_AvailableBackEnds = std::move(available);
}

// Requests are logged before the availability check, so a test sees the refused types too, in the
// order they were tried. Until SetRecordingBackEndAvailability is called the list is empty and the
// answer is null.
GfxDevice* CreateRecordingBackEnd(int32_t rendererType, uint32_t flags)
{
    RecordedBackEndRequests().push_back(RecordedBackEndRequest{rendererType, flags});
    if (std::find(s_AvailableBackEnds.begin(), s_AvailableBackEnds.end(), rendererType) == s_AvailableBackEnds.end())
        return nullptr;
    RecordingGfxDevice* device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
    device->SetRenderer(rendererType);
    return device;
}
