/*
 * Builds the smallest inputs the solver accepts and a texture that records how it is used, so
 * tests need no files or GPU. A system is assembled from clusters and texel factors; a test then
 * sets its emission and hands Data() to the update manager. The objects stay owned here and must
 * outlive whatever uses that data. The texture keeps its texels in ordinary memory, where a test
 * can read them after an update.
 */
#pragma once
// Small systems built in memory for the kit's tests.
#include <vector>
#include "External/GIKit/EnlightenUpdateManager.h"

namespace gikittest
{
// Owns the objects of one system made from clusters and texel factors.
struct MemorySystem
{
    Enlighten::InputWorkspace* workspace = nullptr;
    Enlighten::RadSystemCore* core = nullptr;
    void* albedoBlock = nullptr;
    void* emissiveBlock = nullptr;
    Enlighten::AlbedoBuffer* albedo = nullptr;
    Enlighten::EmissiveBuffer* emissive = nullptr;

    // Only the blocks given here are filled. There are no bounce factors, so a system does not
    // light itself, and no cluster areas, so other systems see each of its clusters with area 1.
    // Every cluster sits on texel 0. The workspace comes first because the buffer sizes are worked
    // out from it.
    MemorySystem(Geo::GeoGuid guid, int32_t width, int32_t height, const std::vector<Enlighten::ClusterRecord>& clusters,
                 const std::vector<Enlighten::TexelFactor>& factors)
    {
        workspace = Geo::GeoNew<Enlighten::InputWorkspace>(16);
        workspace->m_SystemId = guid;
        std::vector<uint32_t> texels(clusters.size(), 0);
        Enlighten::FillDataBlock(workspace->m_Blocks[0], Enlighten::kBlockClusters, clusters.data(), static_cast<int32_t>(clusters.size() * sizeof(clusters[0])));
        Enlighten::FillDataBlock(workspace->m_Blocks[1], Enlighten::kBlockClusterTexels, texels.data(), static_cast<int32_t>(texels.size() * 4));
        core = Geo::GeoNew<Enlighten::RadSystemCore>(16);
        core->m_SystemId = guid;
        core->m_OutputWidth = width;
        core->m_OutputHeight = height;
        core->m_ClusterCount = static_cast<int32_t>(clusters.size());
        Enlighten::FillDataBlock(core->m_Blocks[0], Enlighten::kBlockTexelFactors, factors.data(), static_cast<int32_t>(factors.size() * sizeof(factors[0])));
        albedoBlock = GEO_ALLOC(Enlighten::CalcAlbedoBufferSize(workspace), 16);
        emissiveBlock = GEO_ALLOC(Enlighten::CalcEmissiveBufferSize(workspace), 16);
        albedo = Enlighten::CreateAlbedoBuffer(workspace, albedoBlock);
        emissive = Enlighten::CreateEmissiveBuffer(workspace, emissiveBlock);
    }
    ~MemorySystem()
    {
        GEO_FREE(albedoBlock);
        GEO_FREE(emissiveBlock);
        Enlighten::FreeInputWorkspace(workspace);
        Enlighten::FreeRadSystemCore(core);
    }
    void SetEmission(uint32_t cluster, float r, float g, float b)
    {
        // Writes straight into the buffer the solver reads, three floats per cluster; the index
        // must be below the cluster count.
        float* v = Enlighten::ColourValues(emissive) + cluster * 3;
        v[0] = r;
        v[1] = g;
        v[2] = b;
    }
    // The null visibility makes every cluster fully visible to the lights.
    Enlighten::SystemData Data() const { return {workspace, core, nullptr}; }
};

// An output texture over a caller's texel array.
class ArrayTexture final : public Enlighten::IGpuTexture, public Enlighten::IGpuTextureUpdater
{
public:
    ArrayTexture(int32_t format, int32_t width, int32_t height, int* releases)
        : m_Format(format), m_Width(width), m_Texels(static_cast<size_t>(width) * height, 0u), m_Releases(releases) {}
    // Only counts the call and deletes nothing, so the texture can live on the stack and be
    // inspected after its release. The counter belongs to the caller and must outlive the texture.
    void Release() override { ++*m_Releases; }
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return this; }
    void* GetTexelData(int32_t) override { return m_Texels.data(); }
    // Four bytes per texel and no padding between rows, which lets Texel(y * width + x) address
    // any texel.
    int32_t GetRowPitch() const override { return m_Width * 4; }
    int32_t GetSlicePitch() const override { return 0; }
    int32_t GetDepth() const override { return 1; }
    void EndUpdate() override { ++ends; }
    void OnDeviceLost() override {}
    void BeginUpdate() override { ++begins; }
    void OnDeviceRestored() override {}
    bool IsFormatCompatible(int32_t format) const override { return format == m_Format; }
    uint32_t Texel(size_t i) const { return m_Texels[i]; }

    int begins = 0;
    int ends = 0;

private:
    int32_t m_Format;
    int32_t m_Width;
    std::vector<uint32_t> m_Texels;
    int* m_Releases;
};
}  // namespace gikittest
