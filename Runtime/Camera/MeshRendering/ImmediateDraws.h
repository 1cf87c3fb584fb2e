#pragma once
// Geometry put on the current graphics device directly: one sub-mesh of a mesh from its buffers,
// a mesh drawn "now" with a matrix, and procedural draws without vertex buffers. The caller has
// already set a material pass on the device; `channels` is that pass's vertex-channel mask.
// Device thread only (the main thread, or the render-node drawing thread while it owns the
// device).
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class Mesh;
struct MeshBuffers;
struct Matrix4x4f;
struct Quaternionf;
struct Vector3f;

// Hands the world matrix and transform type to the calling thread's device (bit 2 of the type,
// odd negative scale, flips back-face culling).
void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType);

// One sub-mesh: the index, taken as unsigned, is clamped to the last sub-mesh; a mesh without
// sub-meshes draws nothing. Quads are drawn as triangles unless a tessellation stage is bound,
// strips as triangles only while one is.
void DrawMeshBuffers(const MeshBuffers& buffers, const Mesh& mesh, uint32_t channels, int32_t subMesh);
// The mesh's buffers for the channels (with the extra streams of `additionalStreams`), then one
// sub-mesh when there is an index buffer.
void DrawMeshRaw(uint32_t channels, Mesh& mesh, int32_t subMesh, const Mesh* additionalStreams);
// Sub-mesh 0 of a mesh with index data.
void DrawMeshSimple(uint32_t channels, Mesh& mesh);
// With `matrix` as the world matrix: every sub-mesh in order for -1, else the (clamped) one; the
// device's world matrix is restored afterwards, also when nothing was drawn.
void DrawMeshNow(uint32_t channels, Mesh& mesh, int32_t subMesh, const Matrix4x4f& matrix, int32_t transformType);
void DrawMeshNowWithMatrix(uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMesh);
void DrawMeshNowWithPositionRotation(uint32_t channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int32_t subMesh);

// A draw without vertex buffers. Refused with an error: an instance count of 2 or more on a
// device without instancing, and negative counts.
void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount);
// The counts are read from `argsBuffer` at `argsOffset` (four words). Refused with an error: a
// device without instancing or compute shaders, buffer 0, and an offset that is not a multiple of
// 4 or whose four words pass `argsBufferBytes`.
void DrawProceduralIndirect(int32_t topology, ComputeBufferID argsBuffer, uint32_t argsOffset, uint64_t argsBufferBytes);
