/*
 * Supplies mesh tests with a device, simple meshes and probes that log mesh messages. MeshTest
 * installs its own recording device for its lifetime and empties the shared log at the start.
 * NewProbe links a probe to a mesh as a user; messages the mesh then sends reach
 * RecordMeshMessage, which writes them to the log in order of arrival.
 */
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace meshtest
{
namespace
{
void RecordMeshMessage(Object* receiver, int32_t messageIndex, MessageData& data)
{
    auto* probe = static_cast<MeshMessageProbe*>(receiver);
    const char* name = GetMessageIdentifier(size_t(messageIndex)).messageName;
    ReceivedMeshMessages().push_back(std::string(probe->GetName()) + ":" + name);
    // Unlinking here takes the probe out of the mesh's users while a message is being handled. The
    // message is logged first, so the one that causes the unlinking still shows; messages without
    // a mesh pointer leave the link alone.
    if (probe->unlinkOnModify && data.GetPointer<Mesh>() != nullptr)
        probe->node.Unlink();
}
}

void MeshMessageProbe::InitializeClass()
{
    for (const MessageIdentifier* message : {&kOnDidModifyMesh, &kOnDidModifyMeshBounds, &kOnDidModifyMeshDelete})
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), *message, &RecordMeshMessage, nullptr);
}

std::vector<std::string>& ReceivedMeshMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

// The previous device is saved before the body installs the test's own, so the destructor can put
// it back.
MeshTest::MeshTest() : m_Previous(GetGfxDeviceRaw())
{
    rendertest::EnsureRendererEnvironment();
    CreateGraphicsCapsInstance();
    SetGfxDevice(&device);
    InstallDeviceBufferRelease();
    ReceivedMeshMessages().clear();
}

MeshTest::~MeshTest()
{
    // The test's device goes away: the vertex formats forget the declarations it made, as they do
    // when a real device goes, so that a later test never gets one of them back.
    if (GetGfxDeviceHooks().clearVertexDeclarationCaches != nullptr)
        GetGfxDeviceHooks().clearVertexDeclarationCaches();
    // The device member is destroyed after this body ends, so by then the global pointer no longer
    // refers to it.
    SetGfxDevice(m_Previous);
}

Mesh* NewMesh(const char* name)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName(name);
    return mesh;
}

void DestroyMesh(Mesh* mesh)
{
    DestroySingleObject(mesh);
}

// The link node is part of the probe itself, so the probe has to stay alive for as long as it is
// linked.
MeshMessageProbe* NewProbe(Mesh& mesh, const char* name)
{
    MeshMessageProbe* probe = NewObject<MeshMessageProbe>();
    probe->SetName(name);
    probe->node.user = probe;
    mesh.AddUser(probe->node);
    return probe;
}

Mesh* NewQuadMesh()
{
    Mesh* mesh = NewMesh("Quad");
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 4);
    // Both triangles share the diagonal from (0, 0, 0) to (1, 1, 0) and wind the same way,
    // counter-clockwise with x to the right and y up.
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    (void)mesh->SetIndices16(triangles, 6, 0, kMeshTopologyTriangles);
    return mesh;
}

IMPLEMENT_OBJECT_CLASS(MeshMessageProbe, {.persistentTypeID = kFirstTestPersistentTypeID + 1711,
                                          .callbacks = {.initialize = MeshMessageProbe::InitializeClass}})
}
