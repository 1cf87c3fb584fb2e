#pragma once
// The height field of one terrain data asset: a square grid of 16-bit samples (0 .. 32766, 32766
// being a height of m_Scale.y), the pyramid of 17 × 17-vertex patches the terrain is drawn with
// (each patch's geometric error and height range), and the physics copy of the samples that
// terrain colliders collide with. It answers every height, normal and steepness query of the
// terrain and keeps the pyramid, the physics copy, its users and its owner in step with every
// change. Main thread only; queries allocate nothing.
//
// Sample (x, z) is element x × m_Height + z (consecutive elements step along z) and lies at local
// position (x × m_Scale.x, height, z × m_Scale.z); the physics height field uses the same order,
// its rows being x and its columns z.
//
// Resolutions are (16 << levels) + 1 with levels 0 .. kMaxHeightmapLevels: a larger request is
// refused with an error and the largest grid is used, so that no size is allocated from an
// unchecked value.
#include <cstddef>
#include <cstdint>
#include "Modules/Terrain/Heightmap/HeightmapUser.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3f.h"

class HeightmapOwner;
struct HeightFieldDesc;
struct HeightFieldSample;
struct TerrainNeighbors;

const int32_t kHeightmapMaxSample = 32766;
const int32_t kMaxHeightmapLevels = 8;
// The levels of a new asset's 33 × 33 grid.
const int32_t kDefaultHeightmapLevels = 1;
// Vertices along one side of a patch, and in all.
const int32_t kPatchSide = 17;
const int32_t kPatchVertexCount = kPatchSide * kPatchSide;

// Where FillPatchVertices writes each stream: a pointer and the bytes from one vertex to the next.
struct PatchVertexStreams
{
    void* positions = nullptr;
    int32_t positionStride = 12;
    void* normals = nullptr;
    int32_t normalStride = 12;
    void* uvs = nullptr;
    int32_t uvStride = 8;
};

class Heightmap
{
public:
    explicit Heightmap(HeightmapOwner* owner);
    // Unlinks every user (the nodes stay theirs) and releases the physics height field.
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    // Samples and queries. Indices outside the grid are clamped.
    Vector3f GetSize() const;
    float GetHeight(int32_t x, int32_t z) const;
    // u, v normalised along x and z; each cell splits along its diagonal from (x, z) to
    // (x + 1, z + 1), as the physics height field does. Outside 0 .. 1 the edge cell extrapolates.
    float GetInterpolatedHeight(float u, float v) const;
    Vector3f GetInterpolatedNormal(float u, float v) const;
    // Degrees between the interpolated normal and +y.
    float GetSteepness(float u, float v) const;
    // out[j × w + i] = the normalised height of sample (x0 + i, z0 + j). False, with an error and
    // nothing written, for a rectangle outside the grid or an output shorter than w × h.
    bool GetHeights(int32_t x0, int32_t z0, int32_t w, int32_t h, float* out, size_t outCount) const;
    // The resolution a request gives (also SetResolution's rule); an error above the largest.
    static int32_t GetAdjustedSize(int32_t requested);
    // The world height of (x, z), read from the neighbouring terrain's heightmap beyond an edge.
    float GetHeightWithNeighbors(int32_t x, int32_t z, const TerrainNeighbors* neighbors) const;
    // The unit normal at a sample from the heights around it, across terrain edges.
    Vector3f ComputeNormalWithNeighbors(int32_t x, int32_t z, const TerrainNeighbors* neighbors) const;

    // The patch pyramid: level 0 is the finest (16 × 16 cells a patch), level m_Levels one patch.
    int32_t GetPatchIndex(int32_t px, int32_t pz, int32_t level) const;
    int32_t GetPatchCount() const;
    // The world error of drawing the patch at its level instead of the full samples.
    float GetPatchError(int32_t px, int32_t pz, int32_t level) const;
    // The error in normalised units; levels above 0 only.
    float ComputeMaximumHeightError(int32_t px, int32_t pz, int32_t level) const;
    void RecalculateMinMax(int32_t px, int32_t pz, int32_t level);
    // Refreshes every patch of every level that reaches the sample rectangle. Deferred: the errors
    // become +infinity until ApplyDeferredPatchUpdates (the bounds are always refreshed).
    void UpdatePatchData(int32_t x, int32_t z, int32_t w, int32_t h, bool deferred);
    // Recomputes every patch left out of date and lists their indices by level, pz, px.
    void ApplyDeferredPatchUpdates(dynamic_array<int32_t>& changedPatches);
    // In the terrain's local space, widened by the owner's multiplier.
    AABB GetPatchBounds(int32_t px, int32_t pz, int32_t level) const;
    // The patch's 289 vertices, vertex i × 17 + j at i along x and j along z.
    void FillPatchVertices(const PatchVertexStreams& streams, int32_t px, int32_t pz, int32_t level, const TerrainNeighbors* neighbors) const;
    void FillPatchPositions(void* positions, int32_t positionStride, int32_t px, int32_t pz, int32_t level) const;

    // Changes. heights holds w × h normalised values, row-major with rows along z. False, with an
    // error and nothing changed, for a rectangle outside the grid or fewer values than it holds.
    bool SetHeights(int32_t x0, int32_t z0, int32_t w, int32_t h, const float* heights, size_t heightCount, bool delayLOD);
    void SetResolution(int32_t requested);
    void SetSize(const Vector3f& size);
    void SetThickness(float thickness);
    // Restores the sizes the levels imply after a read, and the pyramid when it does not fit them
    // or was stored by an old version.
    void CheckConsistency();

    // The physics copy. The description gets a temporary sample copy the caller frees with
    // FreeHeightFieldDescSamples; false (logged) when the copy cannot be allocated.
    bool FillHeightFieldDesc(HeightFieldDesc& desc) const;
    void CreatePhysicsHeightField();
    // Created on first request; null without the physics module or after a failed creation.
    void* GetPhysicsHeightField();
    void RecreatePhysicsHeightField();
    void RebuildPhysicsHeightField();
    void* PeekPhysicsHeightField() const { return m_PhysicsHeightField; }

    void LinkUser(HeightmapUserNode& node) { m_Users.Link(node); }

    // Samples along x and along z.
    int32_t GetWidth() const { return m_Width; }
    int32_t GetDepth() const { return m_Height; }
    int32_t GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    const Vector3f& GetScale() const { return m_Scale; }
    int16_t GetSample(int32_t x, int32_t z) const;
    const dynamic_array<int16_t>& GetSamples() const { return m_Heights; }
    const dynamic_array<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const dynamic_array<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }
    HeightmapOwner* GetOwner() const { return m_Owner; }

    DECLARE_SERIALIZE(Heightmap)

private:
    int32_t ClampX(int32_t x) const;
    int32_t ClampZ(int32_t z) const;
    float HeightScale() const { return m_Scale.y / float(kHeightmapMaxSample); }
    float ClampedHeight(int32_t x, int32_t z) const { return float(GetSample(x, z)) * HeightScale(); }
    int32_t PatchesPerSide(int32_t level) const { return 1 << (m_Levels - level); }
    // The rectangle lies inside the grid and the values cover it; false after logging otherwise.
    bool CheckRectangle(int64_t x0, int64_t z0, int64_t w, int64_t h, const void* values, size_t valueCount) const;
    void RefreshPatch(int32_t px, int32_t pz, int32_t level, bool deferred);
    void AllocateZeroed(int32_t levels);
    void ReleasePhysicsHeightField();
    // Rows × columns physics samples with this heightmap's thickness and edge threshold.
    void DescribeForPhysics(HeightFieldDesc& desc, uint32_t rows, uint32_t columns, const HeightFieldSample* samples) const;
    // A sample as the physics side takes it: every cell split from (x, z) to (x + 1, z + 1).
    static HeightFieldSample PhysicsSample(int16_t height);
    void RebuildUsers();
    int32_t OwnerInstanceID() const;

    HeightmapOwner* m_Owner;
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    HeightmapUserList m_Users;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Levels;
    float m_Thickness;
    Vector3f m_Scale;
    void* m_PhysicsHeightField;
    // Data stored by the first version carries no usable pyramid: the consistency check makes it
    // once the arrays have their sizes.
    bool m_PyramidNeedsRebuild;
};

// The number of patches of a pyramid of that many levels (one patch at the top).
int64_t HeightmapPatchCount(int32_t levels);
// The normal at sample (x, z) of a width × height grid from the Sobel kernel over the clamped
// heights, scale being (x spacing, world height per sample unit, z spacing).
Vector3f ComputeSobelNormal(int32_t x, int32_t z, int32_t width, int32_t height, const int16_t* samples, const Vector3f& scale);
// Frees the sample copy FillHeightFieldDesc attached.
void FreeHeightFieldDescSamples(HeightFieldDesc& desc);

// Where the physics sample copy comes from: the temporary label, allowed to fail. Tests make it
// fail; null restores the engine's allocation.
typedef void* (*HeightmapPhysicsCopyAllocator)(size_t bytes);
void SetHeightmapPhysicsCopyAllocator(HeightmapPhysicsCopyAllocator allocator);
