// The runtime manager's debug images: the sizes, data and textures of what a system's realtime
// GI works with (albedo, emission, irradiance, directionality, input lighting), versioned by the
// manager's generation counters so that a viewer rebuilds them only when the data changed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "External/GIKit/EnlightenData.h"
#include "External/GIKit/GeoTextures.h"
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/GIGuid.h"
#include "Runtime/GI/Enlighten/Inputs/GIDeferredCalls.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Runtime/GIOutputFormat.h"
#include "Runtime/GI/Enlighten/Runtime/GIRuntimeInputs.h"
#include "Runtime/GI/Enlighten/Runtime/GITextures.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"

namespace
{
// Runs where kit commands run: a copy of the system's input lighting (destination, done flag,
// float count).
void CopySystemInputLighting(Enlighten::CpuSystem& system, const uint64_t* arguments)
{
    // The pointers travel as 64-bit integers because command arguments are plain words. Both
    // targets must stay alive until the command has run, which GetInputLightingPoints ensures by
    // flushing before it frees or returns.
    float* destination = reinterpret_cast<float*>(arguments[0]);
    bool* copied = reinterpret_cast<bool*>(arguments[1]);
    *copied = system.CopyInputLighting(destination, static_cast<uint32_t>(arguments[2]));
}

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. A NaN fails the
// comparison and becomes 0.
uint8_t UnitByte(float value)
{
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}
}  // namespace

// The data store is keyed by radiosity hash, so the input hash is first translated through the map
// of registered systems. Null means either that the system is not registered or that its data is
// not loaded.
RadiosityData* EnlightenRuntimeManager::FindRegisteredSystemData(const Hash128& inputSystemHash)
{
    auto found = m_SystemMap.find(inputSystemHash);
    return found != m_SystemMap.end() ? m_DataStore.FindSystemData(found->second) : nullptr;
}

// Width and height are written only when the result is true. Outputs take the size of the system's
// rectangle in the atlas, material images that of the albedo texture, and input lighting a size
// made up from its number of points.
bool EnlightenRuntimeManager::GetDebugImageSize(const Hash128& inputSystemHash, int32_t type, int32_t& width, int32_t& height)
{
    RadiosityData* data = FindRegisteredSystemData(inputSystemHash);
    if (data == nullptr || data->systemCore == nullptr)
        return false;
    switch (type)
    {
        case kGITextureCharting:
        case kGITextureIrradiance:
        case kGITextureDirectionality:
            width = data->systemCore->m_OutputWidth;
            height = data->systemCore->m_OutputHeight;
            return true;
        case kGITextureAlbedo:
        case kGITextureEmissive:
            data->GetTextureSize(&width, &height);
            return true;
        case kGITextureInputWorkspace:
        {
            const int32_t points = data->inputWorkspace != nullptr ? Enlighten::GetClusterCount(data->inputWorkspace) : 0;
            // The points are laid out in a roughly square image that always has room for them: 10
            // points give width 3 and height 10 / 3 + 1 = 4, so 12 texels. The minimum of 1 avoids
            // a division by zero and gives a system without points a 1 x 1 image.
            width = std::max(1, static_cast<int32_t>(std::sqrt(static_cast<double>(points))));
            height = points / width + 1;
            return true;
        }
        default:
            return false;
    }
}

// Joins the positions and normals of the workspace's point records with a copy of the worker's
// current lighting. When the lighting cannot be copied the result is false, although the list then
// still holds the points, in black. The call waits for the worker, so it can stall for as long as
// a solve takes.
bool EnlightenRuntimeManager::GetInputLightingPoints(const Hash128& inputSystemHash, dynamic_array<GIInputLightingPoint>& out)
{
    out.clear();
    RadiosityData* data = FindRegisteredSystemData(inputSystemHash);
    if (data == nullptr || data->inputWorkspace == nullptr || m_UpdateManager == nullptr)
        return false;
    const Enlighten::DataBlock& pointBlock = data->inputWorkspace->m_Blocks[3];
    const Enlighten::ClusterRecord* points = Enlighten::BlockRecords<Enlighten::ClusterRecord>(pointBlock);
    const uint32_t count = Enlighten::BlockRecordCount<Enlighten::ClusterRecord>(pointBlock);
    // A negative count is raised to zero first, since converted to unsigned it would ask for an
    // enormous buffer.
    const uint32_t clusters = static_cast<uint32_t>(std::max(0, Enlighten::GetClusterCount(data->inputWorkspace)));
    float* lighting = clusters != 0 ? static_cast<float*>(TOVAN_MALLOC(kMemTempAlloc, static_cast<size_t>(clusters) * 3 * sizeof(float))) : nullptr;
    bool copied = false;
    if (lighting != nullptr)
    {
        // The worker writes the lighting as it solves: the copy is taken between its commands.
        const uint64_t arguments[6] = {reinterpret_cast<uint64_t>(lighting), reinterpret_cast<uint64_t>(&copied), uint64_t(clusters) * 3, 0, 0, 0};
        // The command holds the addresses of a local flag and a temporary buffer. The flush that
        // follows must finish before either is read or released, or the worker would write into
        // memory that is gone.
        EnqueueSystemCall(*m_UpdateManager, GuidOf(inputSystemHash), &CopySystemInputLighting, arguments);
        m_UpdateManager->FlushCommands();
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        GIInputLightingPoint point = {};
        // The low 16 bits carry the index and bit 24 is set, so point 5 becomes 0x01000005. The
        // index starts again at 0 from point 65536 on.
        point.packed = (i & 0xFFFFu) | (1u << 24);
        // The number of records and the number of clusters come from different places, so the
        // index is checked against the size of the lighting buffer before reading it.
        const bool lit = copied && i < clusters;
        for (int k = 0; k < 3; ++k)
        {
            point.colour[k] = lit ? lighting[i * 3 + k] : 0.0f;
            point.values[k] = points[i].position[k];
            point.values[3 + k] = points[i].normal[k];
        }
        point.colour[3] = 1.0f;
        out.push_back(point);
    }
    if (lighting != nullptr)
        TOVAN_FREE(kMemTempAlloc, lighting);
    return copied;
}

// Copies the albedo, the emission or the input lighting into the caller's memory. The other types
// answer false, and CreateDebugTexture reads irradiance and directionality from the atlas instead.
// The element count is in texels, not bytes: an emissive destination must have 8 bytes for each,
// the others 4.
bool EnlightenRuntimeManager::GetDebugImageData(const Hash128& inputSystemHash, int32_t type, void* destination, size_t elementCount)
{
    int32_t width = 0, height = 0;
    if (destination == nullptr || !GetDebugImageSize(inputSystemHash, type, width, height))
        return false;
    const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (elementCount < texels)
        return false;
    RadiosityData* data = FindRegisteredSystemData(inputSystemHash);
    if (type == kGITextureAlbedo || type == kGITextureEmissive)
    {
        const void* source = type == kGITextureAlbedo ? static_cast<const void*>(data->GetAlbedoTextureData()) : data->GetEmissiveTextureData();
        if (source == nullptr)
            return false;
        // Four bytes an albedo texel, four halves an emissive one.
        memcpy(destination, source, texels * (type == kGITextureAlbedo ? 4 : 8));
        return true;
    }
    if (type != kGITextureInputWorkspace)
        return false;
    dynamic_array<GIInputLightingPoint> points(kMemTempAlloc);
    if (!GetInputLightingPoints(inputSystemHash, points))
        return false;
    uint32_t* out = static_cast<uint32_t*>(destination);
    // The points seldom fill the image, as with 10 points in 12 texels, so the texels left over
    // are set to zero beforehand.
    memset(out, 0, texels * sizeof(uint32_t));
    for (size_t i = 0; i < points.size() && i < texels; ++i)
    {
        const float* c = points[i].colour;
        // Red goes into the lowest byte and alpha into the highest: opaque red (1, 0, 0, 1)
        // becomes 0xFF0000FF.
        out[i] = UnitByte(c[0]) | (uint32_t(UnitByte(c[1])) << 8) | (uint32_t(UnitByte(c[2])) << 16) | (uint32_t(UnitByte(c[3])) << 24);
    }
    return true;
}

// Mixes the system, the image type and the counter of the data behind the image into one hash.
// IssuePendingAlbedo raises the input counter and Update the output counter. Both are shared by
// all systems, so a change in one system also renews the versions of the others. Charting takes no
// counter and keeps its version as long as the system hash stays the same.
Hash128 EnlightenRuntimeManager::GetDebugImageVersion(const Hash128& systemHash, int32_t type) const
{
    Hash128 version = systemHash;
    SpookyHashAppend(version, &type, sizeof(type));
    if (type == kGITextureAlbedo || type == kGITextureEmissive)
        SpookyHashAppend(version, &m_InputGeneration, sizeof(m_InputGeneration));
    else if (type == kGITextureIrradiance || type == kGITextureDirectionality || type == kGITextureInputWorkspace)
        SpookyHashAppend(version, &m_OutputGeneration, sizeof(m_OutputGeneration));
    return version;
}

// Reads the image into temporary memory first and creates a texture only once that has worked, so
// a failed read leaves nothing to destroy. The manager keeps no record of the texture it returns.
Texture2D* EnlightenRuntimeManager::CreateDebugTexture(const Hash128& inputSystemHash, int32_t type)
{
    int32_t width = 0, height = 0;
    if (type == kGITextureCharting || !GetDebugImageSize(inputSystemHash, type, width, height) || width <= 0 || height <= 0)
        return nullptr;
    const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The emission is always read from the system's emissive copy as floats, whatever the output
    // format; irradiance is read as floats where the atlas holds them.
    const bool floats = type == kGITextureEmissive || (type == kGITextureIrradiance && GetGIOutputFormat() == kGIOutputFormatRGB9e5);
    dynamic_array<ColorRGBAf> colours(kMemTempAlloc);
    dynamic_array<uint32_t> bytes(kMemTempAlloc);
    bool ok = false;
    if (type == kGITextureIrradiance || type == kGITextureDirectionality)
    {
        // The system's rectangle of its atlas texture.
        const EnlightenSceneMapping* mapping = m_Inputs.SceneMapping();
        // Two lookups are needed: the mapping tells where the system's rectangle lies in the
        // atlas, and the system map gives the radiosity hash under which the atlas texture is
        // found.
        const int32_t index = mapping != nullptr ? mapping->FindSystemIndex(inputSystemHash) : -1;
        auto found = m_SystemMap.find(inputSystemHash);
        Texture2D* atlas = found != m_SystemMap.end() ? GetAtlasTexture(found->second, type == kGITextureIrradiance ? 0 : 1) : nullptr;
        if (index >= 0 && atlas != nullptr)
        {
            const EnlightenSystemInformation& system = mapping->GetSystems()[static_cast<size_t>(index)];
            if (floats)
            {
                colours.resize_uninitialized(texels);
                ok = atlas->GetPixels(system.atlasOffsetX, system.atlasOffsetY, width, height, 0, colours.data(), 0);
            }
            else
            {
                bytes.resize_uninitialized(texels);
                ok = atlas->GetPixels32Block(system.atlasOffsetX, system.atlasOffsetY, width, height, 0, reinterpret_cast<ColorRGBA32*>(bytes.data()), 0);
            }
        }
    }
    else if (floats)
    {
        // The emission's halves as floats.
        dynamic_array<uint16_t> halves(kMemTempAlloc);
        // Four halves a texel, 8 bytes, which is what GetDebugImageData writes for the emission.
        halves.resize_uninitialized(texels * 4);
        ok = GetDebugImageData(inputSystemHash, type, halves.data(), texels);
        colours.resize_uninitialized(texels);
        // The test of ok keeps the loop from converting halves that were never filled in.
        for (size_t i = 0; ok && i < texels; ++i)
            colours[i] = ColorRGBAf(Geo::HalfToFloat(halves[i * 4]), Geo::HalfToFloat(halves[i * 4 + 1]), Geo::HalfToFloat(halves[i * 4 + 2]),
                                    Geo::HalfToFloat(halves[i * 4 + 3]));
    }
    else
    {
        bytes.resize_uninitialized(texels);
        // Albedo and input lighting both arrive as 4 bytes a texel, so one 32-bit element holds a
        // texel.
        ok = GetDebugImageData(inputSystemHash, type, bytes.data(), texels);
    }
    if (!ok)
        return nullptr;
    Texture2D* texture = CreateGITexture(width, height, type);
    if (texture == nullptr)
        return nullptr;
    if (floats)
        texture->SetPixels(0, 0, width, height, colours.data(), static_cast<int64_t>(texels), 0, 0);
    else if (SharedTextureData* pixels = texture->GetWritableTextureData())
    {
        // The smaller of the two sizes is copied, so that neither the source is read nor the
        // texture written past its end when they differ.
        const size_t size = std::min(pixels->data.size(), texels * 4);
        memcpy(pixels->data.data(), bytes.data(), size);
    }
    texture->Apply(false, false);
    return texture;
}
