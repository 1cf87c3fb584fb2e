#pragma once
// What the mesh tests share: the object model with the mesh and a user class that records the
// mesh messages it receives, a recording device installed for the test's length, and small
// meshes built through the public setters.
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

namespace meshtest
{
// Records "<name>:<message>" for every mesh message; may unlink its node while handling one.
class MeshMessageProbe : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(MeshMessageProbe, NamedObject)
public:
    MeshMessageProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass();

    MeshUserNode node;
    bool unlinkOnModify = false;
};

std::vector<std::string>& ReceivedMeshMessages();

// The object model, the mesh class and a recording device as the current device.
class MeshTest
{
public:
    MeshTest();
    ~MeshTest();
    RecordingGfxDevice device;

private:
    GfxDevice* m_Previous;
};

Mesh* NewMesh(const char* name = "TestMesh");
void DestroyMesh(Mesh* mesh);
MeshMessageProbe* NewProbe(Mesh& mesh, const char* name);
// A quad (0, 1, 2, 3) in the z = 0 plane with its two triangles on sub-mesh 0.
Mesh* NewQuadMesh();
}
