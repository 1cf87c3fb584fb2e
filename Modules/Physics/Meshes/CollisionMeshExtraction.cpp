/*
 * Turns a mesh's vertex and index data into welded positions and one triangle list, and refuses
 * whatever cooking could not use. ExtractCollisionData checks the mesh as a whole, copies and
 * tests the positions, and then has AppendSubMesh add the indices of one sub-mesh after another.
 * Welding comes last, because it rewrites both arrays and needs every index to be in range. The
 * first refusal ends the extraction, and all but the one for an empty mesh are logged with a
 * description of the mesh.
 */
#include "Modules/Physics/Meshes/CollisionMeshExtraction.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Core/Utilities/TriangleStrips.h"
#include "Runtime/Geometry/VertexWelding.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
const char* TopologyName(int32_t topology)
{
    switch (topology)
    {
        case kMeshTopologyTriangles: return "Triangles";
        case kMeshTopologyTriangleStrip: return "TriangleStrip";
        case kMeshTopologyQuads: return "Quads";
        case kMeshTopologyLines: return "Lines";
        case kMeshTopologyLineStrip: return "LineStrip";
        case kMeshTopologyPoints: return "Points";
        default: return "Unknown type";
    }
}

// Every message of the extraction: the text, a blank, the mesh's description.
void LogExtractionError(const Mesh& mesh, const core::string& text)
{
    const core::string message = text + " " + GetCollisionDescription(mesh);
    ErrorStringObject(message.c_str(), mesh.GetInstanceID());
}

// Only exponents with every bit set (infinities and NaNs) are refused.
bool IsFinitePosition(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The first index at or beyond the vertex count, or -1: such an index would make the weld and the
// cooking read outside the vertex array.
int64_t FirstIndexOutOfRange(const uint16_t* indices, uint32_t count, uint32_t vertexCount)
{
    // The result is wider than an index and signed, so -1 cannot be mistaken for a real one; even
    // 65535 comes back as a positive number.
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return indices[i];
    return -1;
}

// Adds one sub-mesh to the end of the shared list. False makes the caller give up the whole mesh,
// so a single unusable sub-mesh refuses them all.
bool AppendSubMesh(const Mesh& mesh, uint32_t index, dynamic_array<uint16_t>& triangles)
{
    const SubMesh& subMesh = mesh.GetSubMesh(index);
    // An empty sub-mesh adds nothing and counts as success, even if its topology would be refused
    // below.
    if (subMesh.indexCount == 0)
        return true;
    const uint16_t* indices = mesh.GetSubMeshIndexData(index);
    if (indices == nullptr)
    {
        LogExtractionError(mesh, FormatString("Failed getting triangles. Submesh %u has no indices.", index));
        return false;
    }
    if (subMesh.topology != kMeshTopologyTriangles && subMesh.topology != kMeshTopologyTriangleStrip)
    {
        core::string text = FormatString("Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use either \"%s\" or \"%s\".",
                                         index, TopologyName(subMesh.topology), "TriangleStrip", "Triangles");
        // Quads get an extra hint because an import setting produces them and the user can switch
        // it off.
        if (subMesh.topology == kMeshTopologyQuads)
            text += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
        LogExtractionError(mesh, text);
        return false;
    }
    // Done before anything is appended and for lists and strips alike. The limit is the vertex
    // count of the whole mesh, since all sub-meshes index the same vertex array.
    const int64_t outside = FirstIndexOutOfRange(indices, subMesh.indexCount, mesh.GetVertexCount());
    if (outside >= 0)
    {
        LogExtractionError(mesh, FormatString("Failed extracting collision mesh because submesh %u has the index %u, at or beyond the vertex count %u.",
                                              index, unsigned(outside), mesh.GetVertexCount()));
        return false;
    }
    if (subMesh.topology == kMeshTopologyTriangleStrip)
    {
        // A strip of n indices describes up to n - 2 triangles, so 5 strip indices can become 9
        // list indices. The count differs from indexCount, and the sizing below therefore serves
        // plain lists only.
        AppendStripAsTriangleList(indices, subMesh.indexCount, triangles);
        return true;
    }
    const size_t start = triangles.size();
    // Grows to at least twice the capacity, so that many small sub-meshes do not each move the
    // list. With capacity 300 and 250 indices held, adding 120 needs 370 and reserves 600; adding
    // 500 needs 750 and reserves exactly that.
    if (start + subMesh.indexCount > triangles.capacity())
        triangles.reserve(std::max(2 * triangles.capacity(), start + subMesh.indexCount));
    triangles.resize_uninitialized(start + subMesh.indexCount);
    std::copy(indices, indices + subMesh.indexCount, triangles.data() + start);
    return true;
}
} // namespace

bool ExtractCollisionData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& triangles, dynamic_array<uint16_t>& remap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    // The vertex count can be known while the vertex data itself is not available to the CPU, so
    // the pointer is tested separately.
    if (mesh.GetVertexData().GetData() == nullptr)
    {
        LogExtractionError(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    // Both refusals come before anything is sized by the stored vertex count: a mesh without
    // positions has nothing to cook, and one the weld's 16-bit indices cannot address would only
    // be refused after its positions were copied.
    if (!mesh.GetVertexData().HasChannel(kShaderChannelVertex))
    {
        LogExtractionError(mesh, "Failed extracting collision mesh because the mesh has no vertex positions.");
        return false;
    }
    if (vertexCount > kMaxWeldVertexCount)
    {
        LogExtractionError(mesh, FormatString("Failed extracting collision mesh because the mesh has %u vertices; at most %zu can be addressed by 16-bit indices.",
                                              vertexCount, kMaxWeldVertexCount));
        return false;
    }
    // The new elements hold garbage until GetVertices fills them, so nothing may read the array in
    // between.
    vertices.resize_uninitialized(vertexCount);
    mesh.GetVertices(vertices.data());
    // Every vertex is tested, including those no triangle uses, because convex cooking takes all
    // positions and ignores the triangles.
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f& v = vertices[i];
        if (!IsFinitePosition(v))
        {
            LogExtractionError(mesh, FormatString("Failed extracting collision mesh because vertex at index %i contains a non-finite value (%f, %f, %f).",
                                                  int(i), double(v.x), double(v.y), double(v.z)));
            return false;
        }
    }
    // Whatever the caller's array held is dropped, as AppendSubMesh only ever adds to the end.
    triangles.clear_dealloc();
    for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
        if (!AppendSubMesh(mesh, i, triangles))
            return false;
    // Welding leaves the arrays and an identity remap when no two positions are equal.
    WeldVertices(vertices, triangles, remap);
    // The remap has one entry for each original vertex, so its size shows whether the weld
    // completed. The vertices cannot show it, since they may rightly shrink: a cube with 24
    // vertices can weld to 8 while its remap keeps 24 entries.
    return remap.size() == vertexCount;
}

core::string GetCollisionDescription(const Mesh& mesh)
{
    core::string description;
    // The owner may have been destroyed since the mesh was made for it, so it is looked up by its
    // ID, and the scene path is left out when nothing is found.
    if (mesh.GetOwnerInstanceID() != 0)
        if (Object* owner = FindObjectInIdMap(mesh.GetOwnerInstanceID()))
            description = GetSceneHierarchyPathText(owner);
    if (!description.empty())
        description += ", ";
    description += "Mesh asset path \"\", Mesh name \"";
    description += mesh.GetName();
    description += "\"";
    return description;
}
