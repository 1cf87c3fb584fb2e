#pragma once
// Turning a captured mesh rendering record into the arguments of one buffer draw: the index
// buffer, up to four vertex streams with their strides, the declaration for the channels the
// shader reads, and the index range of one sub-mesh. Reads only what the record holds references
// on, never the mesh object, so it runs on whichever thread draws.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

struct MeshRenderingData;
struct MeshBuffers;
struct DrawBuffersRange;
struct SubMesh;

// False when the mesh cannot be drawn (not uploaded, no vertices, no sub-meshes, or more than four
// streams needed).
[[nodiscard]] bool GetMeshBuffers(const MeshRenderingData& record, uint32_t requestedChannels, uint32_t subMesh, MeshBuffers& buffers, DrawBuffersRange& range, bool streamsOnly);
// The stream list alone, with the extra normal stream when asked and there is room.
[[nodiscard]] bool GetVertexStreams(const MeshRenderingData& record, uint32_t requestedChannels, MeshBuffers& buffers, bool streamsOnly, bool appendNormals);
// Triangle-list copies of the quad and strip sub-meshes appended to the index list.
void AppendTriangulatedSubMeshes(dynamic_array<SubMesh, 4>& subMeshes, dynamic_array<uint16_t>& indices);
