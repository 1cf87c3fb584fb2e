#pragma once
// The stored records of a light probe set: the probe positions, the probe sets (baked groups) with
// their ranges, and the tetrahedral mesh that connects the probes. Inner tetrahedra fill the
// probes' convex hull; outer cells extend each hull triangle to infinity along its corners' hull
// rays, so the mesh covers all of space.
//
// Everything here comes from scene files. LightProbes validates a set after each read (see
// ValidateLightProbeSet), and the walk checks every index it follows as well.
#include <cstdint>
#include <utility>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Settings/BuildSettingsStoredForms.h"

// Three rows by four columns, kept column by column (e00, e10, e20, e01, ...) and stored row by
// row ("e00", "e01", "e02", "e03", "e10", ...).
struct Matrix3x4f
{
    float m_Data[12];

    float Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    // Row r's first three entries against v, plus its fourth.
    float RowDot(int row, const Vector3f& v) const { return Get(row, 0) * v.x + Get(row, 1) * v.y + Get(row, 2) * v.z + Get(row, 3); }
    // Row r's first three entries against v alone.
    float RowDot3(int row, const Vector3f& v) const { return Get(row, 0) * v.x + Get(row, 1) * v.y + Get(row, 2) * v.z; }

    DECLARE_SERIALIZE_NO_PPTR(Matrix3x4f)
};

template<class TransferFunction>
void Matrix3x4f::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[3][4] = {{"e00", "e01", "e02", "e03"}, {"e10", "e11", "e12", "e13"}, {"e20", "e21", "e22", "e23"}};
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(Get(row, column), kNames[row][column]);
    }
}

// One cell of the mesh. In an inner tetrahedron all four indices name probes and the matrix's
// left 3 x 3 block maps (position - probe 3) to the first three weights. In an outer cell the
// first three name the hull triangle's probes and the fourth is negative: -1 for a cell whose ray
// equation is a monic cubic, any other negative value for a quadratic; matrix row r then gives the
// equation's r-th coefficient as a linear function of the position. Neighbour i is the cell
// across the face opposite vertex i; an outer cell's neighbour 3 is the inner tetrahedron behind
// its hull triangle.
struct Tetrahedron
{
    int32_t indices[4];
    int32_t neighbors[4];
    Matrix3x4f matrix;

    bool IsOuterCell() const { return indices[3] < 0; }

    DECLARE_SERIALIZE_NO_PPTR(Tetrahedron)
};

template<class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    TRANSFER(matrix);
}

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra;
    // One ray per probe, indexed like the positions; only hull probes use theirs.
    dynamic_array<Vector3f> m_HullRays;

    explicit ProbeSetTetrahedralization(MemLabelIdentifier label) : m_Tetrahedra(label), m_HullRays(label) {}

    DECLARE_SERIALIZE_NO_PPTR(ProbeSetTetrahedralization)
};

template<class TransferFunction>
void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_Tetrahedra, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_HullRays, kAlignBytesFlag);
}

// One baked group of probes: its identity and its range in the probe arrays.
struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;

    DECLARE_SERIALIZE_NO_PPTR(ProbeSetIndex)
};

template<class TransferFunction>
void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Hash);
    TRANSFER(m_Offset);
    TRANSFER(m_Size);
}

// Probe sets by hash, sorted by key (first 64-bit word, then the second, both unsigned).
struct ProbeSetHashMap
{
    dynamic_array<std::pair<Hash128, ProbeSetIndex>> entries;

    // The set's first probe; -1 when the hash is absent.
    int32_t FindOffset(const Hash128& hash) const;
};

// Hash -> index into the probe sets, as stored (sorted by key when the file was written).
typedef StoredPairList<Hash128, int32_t> ProbeSetIndexMap;

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets;
    dynamic_array<Vector3f> m_Positions;
    ProbeSetIndexMap m_NonTetrahedralizedProbeSetIndexMap;

    // The mesh's arrays take the first label, the probe sets, positions and map the second.
    LightProbeData(MemLabelIdentifier meshLabel, MemLabelIdentifier probeLabel);

    int32_t GetProbeCount() const { return int32_t(m_Positions.size()); }
    // False for an index at or above the probe count.
    [[nodiscard]] bool GetPosition(uint32_t index, const Vector3f** out) const;
    // Empties `out`, then one entry per probe set keyed by its hash, sorted.
    void BuildProbeSetHashMap(ProbeSetHashMap& out) const;
    // The map's entry for the hash; null when absent.
    const int32_t* FindNonTetrahedralizedProbeSet(const Hash128& hash) const;

    // Walks the mesh from the cell `tetrahedronIndex` (an out-of-range hint restarts at 0) towards
    // the cell holding `position`; on return the index names the cell reached and `weights` (and,
    // for an outer cell, `rayParameter`) hold what was computed for the last cell evaluated. With
    // no cells nothing is written. The walk ends early on an index outside the arrays.
    void FindTetrahedron(const Vector3f& position, int32_t& tetrahedronIndex, Vector4f& weights, float& rayParameter) const;

    void Clear();

    DECLARE_SERIALIZE_NO_PPTR(LightProbeData)
};

template<class TransferFunction>
void LightProbeData::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Tetrahedralization);
    TRANSFER_WITH_FLAGS(m_ProbeSets, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Positions, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_NonTetrahedralizedProbeSetIndexMap, kAlignBytesFlag);
}
