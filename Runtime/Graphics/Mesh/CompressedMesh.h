#pragma once
// The quantised stored form of a mesh's vertices, indices and bone weights. It exists only while
// a mesh is written or read: Encode fills it from a mesh, Decode rebuilds the mesh from it after
// checking that every vector covers what the decode will read, so a damaged record leaves the
// mesh unchanged with the error "Corrupt compressed mesh".
#include "Runtime/Transfer/PackedBitVector.h"

class Mesh;

// Bits per value for positions, normals and tangents, texture coordinates and colours, per
// compression level 0 (stored uncompressed) to 3.
extern const int kMeshCompressionBitSizes[4][4];
const int kMaxMeshCompression = 3;

struct CompressedMesh
{
    PackedBitVectorFloat m_Vertices;
    PackedBitVectorFloat m_UV;
    PackedBitVectorFloat m_Normals;
    PackedBitVectorFloat m_Tangents;
    PackedBitVectorInt m_Weights;
    PackedBitVectorInt m_NormalSigns;
    PackedBitVectorInt m_TangentSigns;
    PackedBitVectorFloat m_FloatColors;
    PackedBitVectorInt m_BoneIndices;
    PackedBitVectorInt m_Triangles;
    uint32_t m_UVInfo = 0;

    DECLARE_SERIALIZE_NO_PPTR(CompressedMesh)

    void Encode(const Mesh& mesh, const int bitSizes[4]);
    // False (the mesh unchanged, one error logged) when the record is not consistent.
    [[nodiscard]] bool Decode(Mesh& mesh) const;
    bool IsConsistent() const;
};
