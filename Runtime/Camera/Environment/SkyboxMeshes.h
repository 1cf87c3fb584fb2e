#pragma once
// The two meshes skyboxes are drawn with, made once on first use in static device vertex buffers:
// a six-faced cube for six-pass skybox shaders (face f is vertices 6f to 6f + 5) and a tessellated
// unit sphere, finer near the horizon, for all other skybox shaders. Both are plain triangle lists
// with a position, an opaque white colour and a texture coordinate per vertex.
// Threads: main thread only (the device calls).
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

class GfxBuffer;
class GfxDevice;
struct VertexDeclaration;

const int32_t kSkyboxCubeFaceCount = 6;
const int32_t kSkyboxCubeVertexCount = 36;

struct SkyboxMesh
{
    GfxBuffer* vertexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
};

// The corners of cube face f in the order top-left, top-right, bottom-right, bottom-left.
void GetSkyboxCubeFaceCorners(int32_t face, Vector3f out[4]);
// The sphere's triangles as three positions each, every one of unit length.
void GenerateSkyboxSphereTriangles(dynamic_array<Vector3f>& positions);

// Made on first use on the calling thread's device; a mesh with a null buffer when the device
// gave none.
const SkyboxMesh& GetSkyboxCubeMesh();
const SkyboxMesh& GetSkyboxSphereMesh();
// Releases both buffers through the device, when one exists (engine clean-up).
void ReleaseSkyboxMeshes();
