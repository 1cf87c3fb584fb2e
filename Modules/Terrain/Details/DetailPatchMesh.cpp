// The mesh of one detail patch for one render mode: every instance of the patch's layers of that
// mode, placed by a generator reseeded per cell (so a cell's instances depend on nothing else),
// sized and coloured by noise over the terrain, and capped at kMaxDetailPatchVertices vertices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/Terrain/Data/DetailDatabase.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Details/DetailLimits.h"
#include "Modules/Terrain/Details/DetailPatchMesh.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Logged by ComputePatchCounts, once for each layer that has to be cut short, so a single patch
// can raise it several times.
const char kVertexLimitWarning[] =
    "The combined number of detail object vertices in one single patch is exceeding the limit (65k). Try decreasing detail density or detail "
    "resolution per patch.";

// The 8 × 8 Bayer threshold matrix plus one, indexed [x mod 8][y mod 8].
const uint8_t kDither[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64},  {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},   {41, 25, 37, 21, 44, 28, 40, 24},
    {3, 51, 15, 63, 2, 50, 14, 62},  {35, 19, 47, 31, 34, 18, 46, 30}, {11, 59, 7, 55, 10, 58, 6, 54},  {43, 27, 39, 23, 42, 26, 38, 22},
};

const float kPi = 3.14159265358979323846f;

// Strictly between 0 and 1, so that a density of 0 never yields an instance.
float DitherOffset(int32_t x, int32_t y)
{
    // Multiplying by 0.015625 is dividing by 64, so entry 1 gives 0.0078125 and entry 64 gives
    // 0.9921875. Masking with 7 repeats the matrix every 8 cells.
    return (float(kDither[x & 7][y & 7]) - 0.5f) * 0.015625f;
}

// Ordered dithering: the fraction lost by truncating is spread over neighbouring cells instead of
// vanishing. With count 3 and density 0.5 the product is 1.5, so cells whose matrix entry is 33 or
// more get 2 and the others 1, which averages 1.5 over an 8 × 8 block. At density 1 the result is
// exactly the count. The counting pass and the filling pass both call this with the cell's x and
// y, so a change here alters both together.
int32_t InstancesOfCell(float count, float density, int32_t x, int32_t y)
{
    return int32_t(count * density + DitherOffset(x, y));
}

uint8_t ColorByte(float c)
{
    // Clamping comes first because converting a float outside the byte's range is undefined.
    // Adding 0.5 rounds to nearest: 0.5 becomes 127.5, then 128.
    return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A channel of the mesh's vertex block, null when the layout does not hold it in the form written.
struct ChannelOut
{
    uint8_t* first = nullptr;
    uint32_t stride = 0;

    // A missing channel, another format or too few components leaves the pointer null, and Set
    // then drops its writes, so the filling code needs no layout checks of its own.
    ChannelOut(VertexData& data, int channel, uint8_t format, uint8_t minDimension)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        if (!data.HasChannel(channel) || info.format != format || info.dimension < minDimension)
            return;
        first = data.GetChannelPointer(channel);
        stride = data.GetChannelStride(channel);
    }
    template<class T>
    void Set(int32_t vertex, const T& value) const
    {
        // Copies sizeof(T) bytes, so T has to match the components the channel was opened for. The
        // vertex number is not checked here; the caller keeps it below the mesh's vertex count.
        if (first != nullptr)
            std::memcpy(first + size_t(vertex) * stride, &value, sizeof(T));
    }
};

struct PatchChannels
{
    ChannelOut positions, normals, colors, uv0, uv1, tangents;

    // The pointers lead straight into the mesh's vertex block. Build this after the vertices are
    // resized, and write nothing through it once they are resized again.
    explicit PatchChannels(VertexData& data)
        : positions(data, kShaderChannelVertex, kChannelFormatFloat, 3),
          normals(data, kShaderChannelNormal, kChannelFormatFloat, 3),
          colors(data, kShaderChannelColor, kChannelFormatColor, 4),
          uv0(data, kShaderChannelTexCoord0, kChannelFormatFloat, 2),
          uv1(data, kShaderChannelTexCoord1, kChannelFormatFloat, 2),
          tangents(data, kShaderChannelTangent, kChannelFormatFloat, 4)
    {
    }
};

uint32_t PatchChannelMask(int32_t renderMode)
{
    // Billboards add tangents because that channel carries each corner's offset from the
    // instance's position. FillPatchMesh uses the same mask for sizing, trimming and marking
    // channels dirty, so the three stay in step.
    const uint32_t mask = kChannelMaskVertex | kChannelMaskNormal | kChannelMaskColor | kChannelMaskTexCoord0 | (1u << kShaderChannelTexCoord1);
    return renderMode == kDetailGrassBillboard ? mask | kChannelMaskTangent : mask;
}
} // namespace

void MultiplyColors(const ColorRGBA32* source, ColorRGBA32* destination, ColorRGBA32 tint, int32_t destinationOffset, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const ColorRGBA32& s = source[i];
        // Adding 1 to the tint lets a shift by 8 stand in for a division by 255: tint 255 leaves
        // the source unchanged, tint 0 gives 0, and tint 128 on 200 gives 129 * 200 >> 8 = 100.
        // The offset applies to the destination only.
        destination[destinationOffset + i] = ColorRGBA32(uint8_t(((tint.r + 1) * s.r) >> 8), uint8_t(((tint.g + 1) * s.g) >> 8),
                                                         uint8_t(((tint.b + 1) * s.b) >> 8), uint8_t(((tint.a + 1) * s.a) >> 8));
    }
}

bool DetailLayerTakesPart(const dynamic_array<DetailPrototype>& prototypes, uint8_t layer, int32_t renderMode)
{
    // The range test must come first, since the other two index the list. Requiring vertices also
    // protects both passes, which divide by the prototype's vertex count.
    return layer < prototypes.size() && prototypes[layer].renderMode == renderMode && !prototypes[layer].vertices.empty();
}

// First of two passes: works out how many vertices and indices FillPatchMesh may write, using the
// same layer order, layer test and per-cell rounding. Both outputs are reset first, so they hold
// this patch's totals alone.
void DetailDatabase::ComputePatchCounts(const DetailPatch& patch, int32_t renderMode, int32_t& vertexCount, int32_t& indexCount, float density)
{
    vertexCount = 0;
    indexCount = 0;
    const int32_t samples = m_PatchSamples;
    const size_t blockSize = size_t(samples) * size_t(samples);
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        // Layer k's counts occupy bytes k * blockSize up to (k + 1) * blockSize, so a layer whose
        // block is cut short is skipped rather than read past the end.
        if (!DetailLayerTakesPart(m_DetailPrototypes, patch.layerIndices[k], renderMode) || patch.numberOfObjects.size() < (k + 1) * blockSize)
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[patch.layerIndices[k]];
        const uint8_t* block = patch.numberOfObjects.data() + k * blockSize;
        int64_t total = 0;
        for (int32_t y = 0; y < samples; ++y)
            for (int32_t x = 0; x < samples; ++x)
                if (const uint8_t v = block[size_t(x) + size_t(samples) * size_t(y)])
                    total += InstancesOfCell(float(v), density, x, y);
        const int32_t vertices = int32_t(prototype.vertices.size()), indices = int32_t(prototype.triangles.size());
        // Whole instances that still fit under the limit. With 64000 vertices taken and 4 per
        // instance, 1000 / 4 leaves room for 250; a total of 300 is cut to 250 with a warning.
        // Earlier layers are served first, and a later one may get nothing.
        const int32_t fit = (kMaxDetailPatchVertices - vertexCount) / vertices;
        int64_t n = total;
        if (fit < total)
        {
            WarningString(kVertexLimitWarning);
            n = fit;
        }
        vertexCount += int32_t(n) * vertices;
        indexCount += int32_t(n) * indices;
    }
}

// Everything one instance needs besides the random draws.
struct DetailInstanceContext
{
    const Heightmap* heightmap;
    Vector3f terrainSize;
    bool swapRedBlue;
};

// Second pass. The counts must come from ComputePatchCounts with the same mode and density, and px
// and py must already be in range, as BuildPatchMesh ensures. The arrays are sized up front,
// instances are written layer by layer and cell by cell, then the mesh is trimmed to what was
// written and given its bounds.
void DetailDatabase::FillPatchMesh(Mesh* mesh, int32_t px, int32_t py, const Vector3f& terrainSize, int32_t renderMode, float density, int32_t vertexCount,
                                   int32_t indexCount)
{
    const DetailPatch& patch = m_Patches[size_t(px) + size_t(py) * size_t(m_PatchCount)];
    const int32_t samples = m_PatchSamples, count = m_PatchCount;
    const size_t blockSize = size_t(samples) * size_t(samples);
    const bool billboard = renderMode == kDetailGrassBillboard;
    const uint32_t channelMask = PatchChannelMask(renderMode);
    // A heightmap without samples (a data asset never given a resolution) is flat ground.
    const Heightmap* heightmap = m_TerrainData != nullptr && !m_TerrainData->GetHeightmap().GetSamples().empty() ? &m_TerrainData->GetHeightmap() : nullptr;
    const GraphicsCaps* caps = GetGraphicsCapsPtr();
    const bool swapRedBlue = caps != nullptr && caps->usesBGRAVertexColors;

    mesh->Clear(false);
    mesh->ResizeVertices(uint32_t(vertexCount), channelMask);
    const PatchChannels out(mesh->GetWritableVertexData());
    // Every index the mesh takes is written below; the rest is never read.
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(size_t(indexCount));
    dynamic_array<ColorRGBA32, 64> colors(kMemTempAlloc);

    // The side of one cell in normalised terrain units: 16 patches of 8 samples give 1 / 128.
    const float patchScale = 1.0f / float(count * samples);
    // The patch's corner in normalised terrain coordinates, the first term of every instance's.
    const float patchU = float(px) / float(count), patchW = float(py) / float(count);
    int32_t written = 0, writtenIndices = 0;
    // Largest billboard sizes met, needed at the end because the written positions say nothing of
    // a quad's extent.
    float maxHalfWidth = 0.0f, maxHeight = 0.0f;
    // The positions' bounds, kept while writing instead of read back from the mesh.
    Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    // The box starts inverted, so the first point sets both corners. Without any point it stays
    // inverted, which is why the bounds below test for written vertices.
    auto grow = [&lo, &hi](const Vector3f& p) {
        lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    };
    bool full = false;
    for (size_t k = 0; k < patch.layerIndices.size() && !full; ++k)
    {
        if (!DetailLayerTakesPart(m_DetailPrototypes, patch.layerIndices[k], renderMode) || patch.numberOfObjects.size() < (k + 1) * blockSize)
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[patch.layerIndices[k]];
        const int32_t V = int32_t(prototype.vertices.size()), I = int32_t(prototype.triangles.size());
        colors.resize_uninitialized(size_t(V));
        const uint8_t* block = patch.numberOfObjects.data() + k * blockSize;
        for (int32_t y = 0; y < samples && !full; ++y)
            for (int32_t x = 0; x < samples && !full; ++x)
            {
                const uint8_t v = block[size_t(x) + size_t(samples) * size_t(y)];
                if (v == 0)
                    continue;
                // Built from the layer's place in the patch, the cell and the patch, so rebuilding
                // gives the same plants. With 8 samples and 16 patches, k = 1, x = 3, y = 2, px =
                // 1, py = 2 gives 64 + 19 + 1013 * 18 = 18317. Changing the formula, or the order
                // of a patch's layers, moves existing plants.
                const uint32_t seed = uint32_t(k * blockSize) + uint32_t(y * samples + x) + 1013u * uint32_t(py + count * px);
                InitState(m_Random, seed);
                // The cap is applied before the density here, but after it in the counting, so the
                // two passes can disagree near the limit. With 64990 written and 4 vertices each,
                // 10 / 4 caps a count of 5 at 2.
                const int32_t n = InstancesOfCell(float(std::min((kMaxDetailPatchVertices - written) / V, int32_t(v))), density, x, y);
                for (int32_t i = 0; i < n; ++i)
                {
                    // The arrays were sized by the counting: an instance that would pass them is not
                    // made, whatever the cap above allowed.
                    if (written + V > vertexCount || writtenIndices + I > indexCount)
                    {
                        // The break leaves only the instance loop; the flag ends the cell and
                        // layer loops too.
                        full = true;
                        break;
                    }
                    // The order of draws is part of the placement: two for the position, then a
                    // third for the turn of non-billboards. An added or reordered draw shifts this
                    // instance or the later ones in the cell.
                    const float a = RandomNextFloat01(m_Random);
                    const float b = RandomNextFloat01(m_Random);
                    const float u = patchU + float(x) * patchScale + a * patchScale;
                    const float w = patchW + float(y) * patchScale + b * patchScale;
                    const float h = heightmap != nullptr ? heightmap->GetInterpolatedHeight(u, w) : 0.0f;
                    const Vector3f position(u * terrainSize.x, h, w * terrainSize.z);
                    // Sampled at the position on the terrain, so neighbours look alike. This one
                    // value drives colour, width and height together: towards 1 it gives the
                    // healthy colour and the largest size, towards 0 the dry colour and the
                    // smallest.
                    const float noise = ScriptingPerlinNoise(position.x * prototype.noiseSpread, position.z * prototype.noiseSpread);
                    const ColorRGBAf& dry = prototype.dryColor;
                    const ColorRGBAf& healthy = prototype.healthyColor;
                    ColorRGBA32 tint(ColorByte(dry.r * (1.0f - noise) + healthy.r * noise), ColorByte(dry.g * (1.0f - noise) + healthy.g * noise),
                                     ColorByte(dry.b * (1.0f - noise) + healthy.b * noise), ColorByte(dry.a * (1.0f - noise) + healthy.a * noise));
                    if (swapRedBlue)
                        std::swap(tint.r, tint.b);
                    // The smaller of the two sizes keeps the copy inside both arrays.
                    MultiplyColors(prototype.colors.data(), colors.data(), tint, 0, int32_t(std::min(prototype.colors.size(), size_t(V))));
                    const Vector2f terrainUV(u, w);
                    // Grass takes the ground's normal so that it is lit like the terrain under it.
                    // Vertex-lit details turn their own normals further down, so the lookup is
                    // skipped for them.
                    const Vector3f terrainNormal =
                        heightmap != nullptr && renderMode != kDetailVertexLit ? heightmap->GetInterpolatedNormal(u, w) : Vector3f(0.0f, 1.0f, 0.0f);
                    if (billboard)
                    {
                        // Half the width but the full height, as the quad stands on its position
                        // and spreads to both sides. Widths 1 to 2 at noise 0.5 give 0.75, half of
                        // 1.5.
                        const float hw = noise * (prototype.maxWidth - prototype.minWidth) * 0.5f + prototype.minWidth * 0.5f;
                        const float hh = noise * (prototype.maxHeight - prototype.minHeight) + prototype.minHeight;
                        maxHalfWidth = std::max(maxHalfWidth, hw);
                        maxHeight = std::max(maxHeight, hh);
                        grow(position);
                        // Bottom left, top left, top right, bottom right. Corner j goes with the
                        // prototype's vertex j and its texture coordinate, so the two orders must
                        // agree.
                        const Vector4f corners[4] = {{-hw, 0.0f, 0.0f, 0.0f}, {-hw, hh, 0.0f, 0.0f}, {hw, hh, 0.0f, 0.0f}, {hw, 0.0f, 0.0f, 0.0f}};
                        for (int32_t j = 0; j < V; ++j)
                        {
                            const int32_t vertex = written + j;
                            // All vertices of the quad share one position; only the tangents tell
                            // its corners apart.
                            out.positions.Set(vertex, position);
                            out.normals.Set(vertex, terrainNormal);
                            out.tangents.Set(vertex, j < 4 ? corners[j] : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
                        }
                    }
                    else
                    {
                        const float c = RandomNextFloat01(m_Random);
                        // A quaternion holds half the angle, so c * pi means a turn of 2 * pi * c
                        // about the vertical axis: c = 0.25 turns the detail by 90 degrees.
                        const Quaternionf rotation(0.0f, std::sin(c * kPi), 0.0f, std::cos(c * kPi));
                        const float sw = prototype.minWidth * (1.0f - noise) + prototype.maxWidth * noise;
                        const float sh = prototype.minHeight * (1.0f - noise) + prototype.maxHeight * noise;
                        Matrix4x4f matrix;
                        matrix.SetTRS(position, rotation, Vector3f(sw, sh, sw));
                        for (int32_t j = 0; j < V; ++j)
                        {
                            const int32_t vertex = written + j;
                            const Vector3f placed = matrix.MultiplyPoint3(prototype.vertices[size_t(j)]);
                            out.positions.Set(vertex, placed);
                            grow(placed);
                            // The quad of a texture prototype has no normals of its own to turn.
                            const Vector3f source = size_t(j) < prototype.normals.size() ? prototype.normals[size_t(j)] : Vector3f(0.0f, 1.0f, 0.0f);
                            out.normals.Set(vertex, renderMode == kDetailVertexLit ? RotateVectorByQuaternion(rotation, source) : terrainNormal);
                        }
                    }
                    for (int32_t j = 0; j < V; ++j)
                    {
                        const int32_t vertex = written + j;
                        if (size_t(j) < prototype.uvs.size())
                            out.uv0.Set(vertex, prototype.uvs[size_t(j)]);
                        // The same value for every vertex of the instance: where it stands on the
                        // terrain, not where the vertex does.
                        out.uv1.Set(vertex, terrainUV);
                        if (size_t(j) < colors.size())
                            out.colors.Set(vertex, colors[size_t(j)]);
                    }
                    // Prototype indices count from 0, so each is moved up by the vertices already
                    // written: index 2 after 8 vertices becomes 10. The vertex limit keeps the sum
                    // within 16 bits.
                    for (int32_t t = 0; t < I; ++t)
                        indices[size_t(writtenIndices + t)] = uint16_t(prototype.triangles[size_t(t)] + written);
                    written += V;
                    writtenIndices += I;
                }
            }
    }
    // Vertices the counting reserved but no instance took would otherwise stand at the origin and
    // widen the bounds.
    if (written < vertexCount)
        mesh->ResizeVertices(uint32_t(written), channelMask);
    if (swapRedBlue)
        mesh->SetColorOrder(false);
    (void)mesh->SetIndices16(indices.data(), uint32_t(writtenIndices), 0, kMeshTopologyTriangles, false);
    mesh->SetChannelsDirty(channelMask, true);
    AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // Centre and half size: from 2 to 6 along an axis gives centre 4 and extent 2. A mesh without
    // instances keeps the zero box.
    if (written > 0)
        bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    mesh->SetSubMeshBounds(0, bounds);
    if (billboard)
    {
        // The shader grows each quad around its position: up by its height, sideways by its width.
        const float sideways = std::max(maxHeight, maxHalfWidth);
        // Raising the centre and the extent by the same half height leaves the bottom in place and
        // lifts the top by the full height: 10 to 12 with a height of 2 becomes 10 to 14.
        bounds.m_Center.y += maxHeight * 0.5f;
        bounds.m_Extent += Vector3f(sideways, maxHeight * 0.5f, sideways);
    }
    mesh->SetBounds(bounds);
}

// Counts first, then creates and fills. Null means a patch outside the grid, nothing to draw in
// this mode, or a failed creation. The mesh is not stored here, so the caller has to keep track of
// it.
Mesh* DetailDatabase::BuildPatchMesh(int32_t px, int32_t py, const Vector3f& terrainSize, int32_t renderMode, float density)
{
    if (px < 0 || py < 0 || px >= m_PatchCount || py >= m_PatchCount)
        return nullptr;
    int32_t vertexCount = 0, indexCount = 0;
    ComputePatchCounts(m_Patches[size_t(px) + size_t(py) * size_t(m_PatchCount)], renderMode, vertexCount, indexCount, density);
    // Tested before the object is created, so an empty patch leaves no mesh behind to be
    // destroyed.
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    Mesh* mesh = NewObject<Mesh>(kMemBaseObject);
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(kTerrainEngineObjectHideFlags);
    FillPatchMesh(mesh, px, py, terrainSize, renderMode, density, vertexCount, indexCount);
    return mesh;
}
