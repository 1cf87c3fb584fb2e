/*
 * Builds the mesh of a sprite that is stretched as a nine-slice or tiled. ScheduleSlicedSpriteMesh
 * runs on the calling thread: it converts the sprite to units, cuts it into at most nine cells,
 * counts the quads, sizes the mesh and schedules a job that fills it. Counting and filling both go
 * through ComputeSliceTileLayout, so they have to agree on the number of tiles. When the geometry
 * is empty, too large or cannot be allocated, one stretched quad is written at once instead.
 * Either path ends by releasing the shared mesh.
 */
#include "Runtime/Sprites/SlicedSpriteMesh.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
// One column or row of the three by three cut. The number is its place among the original three
// and stays the same when an earlier band is dropped.
struct SliceBand
{
    float sourceStart;
    float sourceLength;
    float targetStart;
    float targetLength;
    int32_t number;
};

// The texture coordinates of the lower-left and upper-right corners of the sprite's rectangle.
struct SliceUVRect
{
    float uMin, vMin, uMax, vMax;
};

// Holds copies of all the job needs, so the job does not read the Sprite while it runs. The job
// releases sharedMeshData and then frees this block.
struct SlicedSpriteMeshJobData
{
    SliceUVRect uv;
    float threshold;
    Vector2f spriteSize;
    SharedMeshData* sharedMeshData;
    int32_t drawMode;
    int32_t cellCount;
    uint8_t adaptive;
    SpriteSliceCell cells[kMaxSpriteSliceCells];
};

// A value that is not a number fails the comparison and also becomes 0.
float NotBelowZero(float value)
{
    return value > 0.0f ? value : 0.0f;
}

// Keeps the bands whose source and target lengths are both positive; the others still move the
// running positions by their length clamped at 0.
int32_t KeepBands(const float (&lengths)[3][2], SliceBand* kept)
{
    // Example with borders of 2, a sprite width of 10 and a target width of 3: the lengths are {2,
    // 1.5}, {6, -1}, {2, 1.5}. The middle band is dropped but still moves the source by 6, so the
    // last band starts at source 8 and target 1.5.
    float source = 0.0f, target = 0.0f;
    int32_t count = 0;
    for (int32_t i = 0; i < 3; ++i)
    {
        const float sourceLength = lengths[i][0], targetLength = lengths[i][1];
        if (sourceLength > 0.0f && targetLength > 0.0f)
            kept[count++] = SliceBand{source, sourceLength, target, targetLength, i};
        source += NotBelowZero(sourceLength);
        target += NotBelowZero(targetLength);
    }
    return count;
}

// Shrinks two opposite borders together when they do not fit: an extent of 3 with borders of 4
// gives 0.75. The extent is never negative here, so borders of 0 give 1 and there is no division
// by zero.
float BorderScale(float extent, float borders)
{
    return extent < borders ? extent / borders : 1.0f;
}

// floor(ratio) as round-to-nearest, one less when that lies above.
float AdaptiveWholeTiles(float ratio)
{
    // A ratio of 2.7 rounds to 3, which lies above it, and becomes 2; 2.3 rounds to 2 and stays.
    const float nearest = std::nearbyint(ratio);
    return nearest > ratio ? nearest - 1.0f : nearest;
}

float AdaptiveTileCount(float ratio, float threshold, float sourceSize)
{
    // The threshold is scaled by the source size in units. With a ratio of 2.7 and a threshold of
    // 0.5, a source size of 1 compares 0.5 with 0.7 and gives 3 tiles, while a source size of 2
    // compares 1.0 with 0.7 and gives 2.
    const float whole = AdaptiveWholeTiles(ratio);
    const float count = threshold * sourceSize < ratio - whole ? whole + 1.0f : whole;
    // At least one tile is kept, so a cell smaller than its source is still drawn and the tile
    // size is not divided by 0.
    return count > 1.0f ? count : 1.0f;
}

// A count for the error message: the figure itself in the int range, else its nearest end (0 for
// a value that is not a number).
int32_t PrintableCount(double count)
{
    // Written as a negation so that a value that is not a number ends up here too; converting it
    // to an integer would be undefined.
    if (!(count > 0.0))
        return 0;
    return count >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(count);
}

// The counts stay in double because a huge size can exceed 32 bits. Passing this check is what
// permits the casts to uint32_t in ScheduleSlicedSpriteMesh; an empty mesh or a count that is not
// a number fails it.
bool WithinLimits(double vertices, double indices)
{
    return vertices > 0.0 && vertices <= double(kMaxSlicedSpriteVertices) && indices > 0.0 && indices <= double(kMaxSlicedSpriteIndices);
}

SliceUVRect ComputeSliceUVRect(const Sprite& sprite)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    const Texture2D* texture = rd.texture.Get();
    SpriteTexCoordMapping mapping;
    if (texture == nullptr || !MakeSpriteTexCoordMapping(rd, *texture, sprite.GetPivot(), sprite.GetRect(), mapping))
    {
        // Without a texture, or with a packing rotation no mapping exists for, there are no
        // coordinates to interpolate: the mesh keeps its shape and samples one texel.
        ErrorString("Sprite tiling cannot compute texture coordinates: the sprite's texture is missing or its packing rotation is not 0 to 3.");
        return SliceUVRect{0.0f, 0.0f, 0.0f, 0.0f};
    }
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    const float ppu = sprite.GetPixelsToUnits();
    // The mapping takes positions in units relative to the pivot. A rectangle 64 pixels wide with
    // pivot 0.5 and 100 pixels per unit runs from -0.32 to 0.32.
    const Vector2f low = mapping.At(-pivot.x * rect.width / ppu, -pivot.y * rect.height / ppu);
    const Vector2f high = mapping.At((rect.width - pivot.x * rect.width) / ppu, (rect.height - pivot.y * rect.height) / ppu);
    return SliceUVRect{low.x, low.y, high.x, high.y};
}

// Raw pointers into the mesh buffers. Fetch them after SizeMesh, since resizing can move the
// buffers.
struct MeshChannels
{
    uint8_t* positions;
    uint32_t positionStride;
    uint8_t* uvs;
    uint32_t uvStride;
    uint16_t* indices;
};

MeshChannels ChannelsOf(SharedMeshData& shared)
{
    VertexData& data = shared.m_VertexData;
    return MeshChannels{data.GetChannelPointer(kShaderChannelVertex), data.GetChannelStride(kShaderChannelVertex),
                        data.GetChannelPointer(kShaderChannelTexCoord0), data.GetChannelStride(kShaderChannelTexCoord0),
                        reinterpret_cast<uint16_t*>(shared.m_IndexBuffer.data())};
}

void WriteVertex(const MeshChannels& mesh, uint32_t vertex, float x, float y, float u, float v)
{
    // Widening the vertex number first keeps the byte offset from wrapping at 32 bits, and memcpy
    // asks no float alignment of the channels.
    const float position[3] = {x, y, 0.0f};
    const float uv[2] = {u, v};
    std::memcpy(mesh.positions + size_t(vertex) * mesh.positionStride, position, sizeof(position));
    std::memcpy(mesh.uvs + size_t(vertex) * mesh.uvStride, uv, sizeof(uv));
}

void SetSingleSubMesh(SharedMeshData& shared, uint32_t indexCount, uint32_t vertexCount)
{
    SubMesh subMesh;
    subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    subMesh.indexCount = indexCount;
    subMesh.topology = kMeshTopologyTriangles;
    subMesh.vertexCount = vertexCount;
    shared.m_SubMeshes.clear();
    shared.m_SubMeshes.push_back(subMesh);
}

// Reads the sizes back after resizing, so a resize that fell short returns false and the callers
// write nothing. An index takes two bytes.
bool SizeMesh(SharedMeshData& shared, uint32_t vertexCount, uint32_t indexCount)
{
    ResizeSpriteVertexData(shared.m_VertexData, vertexCount);
    ResizeSpriteIndices(shared, indexCount);
    return shared.m_VertexData.GetVertexCount() == vertexCount && shared.m_IndexBuffer.size() == size_t(indexCount) * 2;
}

// One quad stretched over the requested size that shows the whole sprite.
void WriteFallbackQuad(SharedMeshData& shared, const Vector2f& offset, const Vector2f& size, const SliceUVRect& uv)
{
    // If even four vertices cannot be had, the mesh is left without the quad.
    if (!SizeMesh(shared, 4, 6))
        return;
    const MeshChannels mesh = ChannelsOf(shared);
    WriteVertex(mesh, 0, offset.x, offset.y, uv.uMin, uv.vMin);
    WriteVertex(mesh, 1, offset.x, offset.y + size.y, uv.uMin, uv.vMax);
    WriteVertex(mesh, 2, offset.x + size.x, offset.y + size.y, uv.uMax, uv.vMax);
    WriteVertex(mesh, 3, offset.x + size.x, offset.y, uv.uMax, uv.vMin);
    const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
    std::memcpy(mesh.indices, indices, sizeof(indices));
    SetSingleSubMesh(shared, 6, 4);
}

void FillSlicedSpriteMesh(const SlicedSpriteMeshJobData& job)
{
    SharedMeshData& shared = *job.sharedMeshData;
    const MeshChannels mesh = ChannelsOf(shared);
    const double allocatedVertices = double(shared.m_VertexData.GetVertexCount());
    const double allocatedIndices = double(shared.m_IndexBuffer.size() / 2);
    uint32_t vertex = 0, index = 0;
    const SliceUVRect& uv = job.uv;
    for (int32_t c = 0; c < job.cellCount; ++c)
    {
        const SpriteSliceCell& cell = job.cells[c];
        Vector2f tile, counts;
        // The arguments must match those used in CountSlicedSpriteGeometry, which decided how
        // large the mesh is.
        ComputeSliceTileLayout(cell, job.drawMode, job.adaptive != 0, tile, counts, job.threshold);
        const double tiles = double(counts.x) * double(counts.y);
        const double neededVertices = double(vertex) + 4.0 * tiles, neededIndices = double(index) + 6.0 * tiles;
        if (neededVertices > allocatedVertices || neededIndices > allocatedIndices)
        {
            ErrorStringFormat("Only allocated %d,%d but needs %d, %d for Sprite tiling generation", PrintableCount(allocatedVertices),
                              PrintableCount(allocatedIndices), PrintableCount(neededVertices), PrintableCount(neededIndices));
            return;
        }
        // The cell's place within the sprite becomes a fraction of the coordinate range: an origin
        // of 0.2 in a sprite 0.8 wide is a quarter, so a range from 0 to 0.5 gives 0.125.
        const float uL = uv.uMin + cell.sourceOrigin.x / job.spriteSize.x * (uv.uMax - uv.uMin);
        const float vB = uv.vMin + cell.sourceOrigin.y / job.spriteSize.y * (uv.vMax - uv.vMin);
        const float uR = uv.uMin + (cell.sourceOrigin.x + cell.sourceSize.x) / job.spriteSize.x * (uv.uMax - uv.uMin);
        const float vT = uv.vMin + (cell.sourceOrigin.y + cell.sourceSize.y) / job.spriteSize.y * (uv.vMax - uv.vMin);
        for (int32_t k = 0; float(k) < counts.y; ++k)
        {
            // With 2.5 rows, k runs over 0, 1 and 2, and the last row gets fy = 0.5. Adaptive
            // counts are whole numbers, so those tiles are always complete.
            const float fy = counts.y - float(k) > 1.0f || job.adaptive ? 1.0f : counts.y - float(k);
            // A partial tile is cropped, not squeezed: at fy = 0.5 the coordinate stops halfway
            // between bottom and top.
            const float vEnd = vT * fy + (1.0f - fy) * vB;
            // Edges are computed from k instead of being summed up, so rounding does not build up
            // and a full tile ends exactly where the next begins.
            const float y0 = cell.targetOrigin.y + float(k) * tile.y, y1 = cell.targetOrigin.y + (float(k) + fy) * tile.y;
            for (int32_t j = 0; float(j) < counts.x; ++j)
            {
                const float fx = counts.x - float(j) > 1.0f || job.adaptive ? 1.0f : counts.x - float(j);
                const float uEnd = uR * fx + (1.0f - fx) * uL;
                const float x0 = cell.targetOrigin.x + float(j) * tile.x, x1 = cell.targetOrigin.x + (float(j) + fx) * tile.x;
                WriteVertex(mesh, vertex + 0, x0, y0, uL, vB);
                WriteVertex(mesh, vertex + 1, x1, y0, uEnd, vB);
                WriteVertex(mesh, vertex + 2, x1, y1, uEnd, vEnd);
                WriteVertex(mesh, vertex + 3, x0, y1, uL, vEnd);
                // Two triangles turning clockwise with x to the right and y up.
                const uint16_t base = uint16_t(vertex);
                // Vertex numbers are cut to 16 bits, so kMaxSlicedSpriteVertices must not exceed
                // 65536.
                const uint16_t quad[6] = {base, uint16_t(base + 2), uint16_t(base + 1), base, uint16_t(base + 3), uint16_t(base + 2)};
                std::memcpy(mesh.indices + index, quad, sizeof(quad));
                // Neighbouring tiles share no vertices, because the texture coordinates start over
                // at each tile.
                vertex += 4;
                index += 6;
            }
        }
    }
}

void SlicedSpriteMeshJob(void* userData)
{
    SlicedSpriteMeshJobData* job = static_cast<SlicedSpriteMeshJobData*>(userData);
    FillSlicedSpriteMesh(*job);
    // The mesh is released after the last write to it and before the job data holding its pointer
    // is destroyed.
    ReleaseSharedMeshData(job->sharedMeshData);
    job->~SlicedSpriteMeshJobData();
    TOVAN_FREE(kMemTempJobAlloc, job);
}
}

// cellsOut needs room for nine cells. They come out row by row from the bottom, left to right,
// leaving out those with no area in the source or the target.
void ComputeSpriteSliceCells(const Vector4f& border, const Vector2f& offset, const Vector2f& size, const Vector2f& spriteSize,
                             SpriteSliceCell* cellsOut, int32_t& countOut)
{
    countOut = 0;
    const float l = border.x, b = border.y, r = border.z, t = border.w;
    const float width = std::fabs(size.x), height = std::fabs(size.y);
    const float sx = BorderScale(width, l + r), sy = BorderScale(height, b + t);
    // Borders keep their size while they fit and the middle takes the rest: borders of 0.2 in a
    // sprite 1 wide, drawn 3 wide, give {0.2, 0.2}, {0.6, 2.6}, {0.2, 0.2}. A middle length below
    // zero is left for KeepBands to drop.
    const float columns[3][2] = {{l, l * sx}, {spriteSize.x - (l + r), width - (l + r)}, {r, r * sx}};
    const float rows[3][2] = {{b, b * sy}, {spriteSize.y - (b + t), height - (b + t)}, {t, t * sy}};
    SliceBand keptColumns[3], keptRows[3];
    const int32_t columnCount = KeepBands(columns, keptColumns);
    const int32_t rowCount = KeepBands(rows, keptRows);
    // A negative size covers its area without mirroring. For size -3 and pivot 0.5 the offset is
    // 1.5, and the shift of -3 makes the cells run from -1.5 to 1.5.
    const float shiftX = size.x < 0.0f ? size.x : 0.0f, shiftY = size.y < 0.0f ? size.y : 0.0f;
    for (int32_t row = 0; row < rowCount; ++row)
    {
        for (int32_t column = 0; column < columnCount; ++column)
        {
            const SliceBand& x = keptColumns[column];
            const SliceBand& y = keptRows[row];
            // The number uses the original band numbers, so the centre is cell 4 even when the
            // cells around it are gone.
            cellsOut[countOut++] = SpriteSliceCell{y.number * 3 + x.number, Vector2f(x.sourceStart, y.sourceStart), Vector2f(x.sourceLength, y.sourceLength),
                                                   Vector2f(x.targetStart + offset.x + shiftX, y.targetStart + offset.y + shiftY),
                                                   Vector2f(x.targetLength, y.targetLength)};
        }
    }
}

void ComputeSliceTileLayout(const SpriteSliceCell& cell, int32_t drawMode, bool adaptive, Vector2f& tileSizeOut, Vector2f& tileCountsOut,
                            float threshold)
{
    if (drawMode != kSpriteDrawModeTiled)
    {
        tileSizeOut = cell.targetSize;
        tileCountsOut = Vector2f(1.0f, 1.0f);
        return;
    }
    // Cells from ComputeSpriteSliceCells have source lengths above 0, which this division needs.
    const Vector2f ratio(cell.targetSize.x / cell.sourceSize.x, cell.targetSize.y / cell.sourceSize.y);
    if (!adaptive)
    {
        // Continuous tiling keeps the source size and allows a fractional count: a target of 2.6
        // over a source of 0.6 gives about 4.33 tiles.
        tileSizeOut = cell.sourceSize;
        tileCountsOut = ratio;
        return;
    }
    tileCountsOut = Vector2f(AdaptiveTileCount(ratio.x, threshold, cell.sourceSize.x), AdaptiveTileCount(ratio.y, threshold, cell.sourceSize.y));
    // Adaptive tiling stretches whole tiles to fit. With the same 2.6 over 0.6 and a threshold of
    // 0.5, 0.3 is below the remaining 0.33, so there are 5 tiles of 0.52.
    tileSizeOut = Vector2f(cell.targetSize.x / tileCountsOut.x, cell.targetSize.y / tileCountsOut.y);
}

void CountSlicedSpriteGeometry(float threshold, int32_t drawMode, bool adaptive, const SpriteSliceCell* cells, int32_t cellCount,
                               double& indexCountOut, double& vertexCountOut)
{
    indexCountOut = 0.0;
    vertexCountOut = 0.0;
    for (int32_t c = 0; c < cellCount; ++c)
    {
        // Outside tiled mode a cell is one quad, so nine cells need 36 vertices and 54 indices.
        double quads = 1.0;
        if (drawMode == kSpriteDrawModeTiled)
        {
            Vector2f tile, counts;
            ComputeSliceTileLayout(cells[c], drawMode, adaptive, tile, counts, threshold);
            // Continuous tiling draws a partial last tile: round the counts up.
            quads = adaptive ? double(counts.x) * double(counts.y) : std::ceil(double(counts.x)) * std::ceil(double(counts.y));
        }
        vertexCountOut += 4.0 * quads;
        indexCountOut += 6.0 * quads;
    }
}

// Returns true when the job was scheduled, and false for a null mesh or after the fallback. A mesh
// that is not null costs the caller one reference, released by the job or at the end of this
// function.
bool ScheduleSlicedSpriteMesh(JobFence& fence, SharedMeshData* sharedMeshData, const Vector2f& size, int32_t drawMode, bool adaptive,
                              const Sprite& sprite, float threshold)
{
    if (sharedMeshData == nullptr)
        return false;
    // The previous build writes into the same mesh.
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    const float ppu = sprite.GetPixelsToUnits();
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    const Vector4f& pixels = sprite.GetBorder();
    const Vector4f border(pixels.x / ppu, pixels.y / ppu, pixels.z / ppu, pixels.w / ppu);
    const Vector2f spriteSize(rect.width / ppu, rect.height / ppu);
    // Places the pivot at the origin: a width of 3 with pivot 0.5 starts at -1.5.
    const Vector2f offset(-pivot.x * size.x, -pivot.y * size.y);

    // Placement new on a raw block calls for an explicit destructor call and a TOVAN_FREE with the
    // same label, done by the job or by the failure path below.
    SlicedSpriteMeshJobData* job = new (TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SlicedSpriteMeshJobData), 16)) SlicedSpriteMeshJobData();
    ComputeSpriteSliceCells(border, offset, size, spriteSize, job->cells, job->cellCount);
    double indices = 0.0, vertices = 0.0;
    CountSlicedSpriteGeometry(threshold, drawMode, adaptive, job->cells, job->cellCount, indices, vertices);
    // Computed before the branch because the fallback quad uses these coordinates too.
    job->uv = ComputeSliceUVRect(sprite);
    // A size that is not a number or infinite lays out no drawable cells; its counts say nothing.
    const bool finiteSize = std::isfinite(size.x) && std::isfinite(size.y);
    // The order matters: the mesh is resized, and the counts are cast, just after the size and the
    // limits have passed.
    if (finiteSize && WithinLimits(vertices, indices) && SizeMesh(*sharedMeshData, uint32_t(vertices), uint32_t(indices)))
    {
        job->threshold = threshold;
        job->spriteSize = spriteSize;
        job->sharedMeshData = sharedMeshData;
        job->drawMode = drawMode;
        job->adaptive = adaptive ? 1 : 0;
        // The submesh is set before scheduling, because from then on the job owns both the mesh
        // reference and the job data.
        SetSingleSubMesh(*sharedMeshData, uint32_t(indices), uint32_t(vertices));
        // Runnable at once: the renderer reads the mesh within the frame.
        ScheduleJob(fence, &SlicedSpriteMeshJob, job, kJobModeReady);
        return true;
    }
    // A size of 0 yields no cells and no indices, so it falls back without an error, as does a
    // size that is not finite.
    if (finiteSize && indices != 0.0)
        ErrorStringFormat("Cannot generate 9 slice most likely because the size is too big. Requires %d vertices and %d indices", PrintableCount(vertices),
                          PrintableCount(indices));
    WriteFallbackQuad(*sharedMeshData, offset, size, job->uv);
    ReleaseSharedMeshData(sharedMeshData);
    job->~SlicedSpriteMeshJobData();
    TOVAN_FREE(kMemTempJobAlloc, job);
    return false;
}
