#pragma once
// The Mesh read of the fuzz targets that start from a stored Mesh: the input is one choice byte
// (bit 0: the type-tree road against the class's own tree, bit 1: the other byte order, bit 2:
// plain data, the in-memory copy flag) followed by the object's bytes.
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace fuzzsupport
{
const uint8_t kMeshTreeRoad = 1;
const uint8_t kMeshOtherByteOrder = 2;
const uint8_t kMeshPlainData = 4;

// The Mesh's own type tree, made once with the object model, graphics caps that accept every
// vertex format, and a null device for uploads.
inline const TypeTree& MeshTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        testclasses::EnsureObjectModel();
        CreateGraphicsCapsInstance();
        for (uint32_t& dimensions : GetGraphicsCaps().vertexFormatSupport)
            dimensions = 15;
        SetGfxDevice(TOVAN_NEW(NullGfxDevice, kMemGfxDevice)());
        s_Tree = NewOwnTypeTree<Mesh>();
    }
    return *s_Tree;
}

inline TransferInstructionFlags MeshReadFlags(uint8_t choice)
{
    return (choice & kMeshPlainData) ? kIgnoreHierarchyLinks : 0;
}

// Reads the object bytes into the mesh by the road the choice byte names.
inline void ReadMesh(Mesh& mesh, uint8_t choice, const dynamic_array<uint8_t>& bytes)
{
    const bool otherByteOrder = (choice & kMeshOtherByteOrder) != 0;
    if ((choice & kMeshTreeRoad) != 0)
    {
        mesh.Reset();
        ReadObjectWithTree(mesh, MeshTree(), bytes, MeshReadFlags(choice), otherByteOrder);
    }
    else
        ReadObjectStreamed(mesh, bytes, MeshReadFlags(choice), otherByteOrder);
}
}
