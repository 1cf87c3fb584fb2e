/*
 * Holds a mesh reference and pushes it to the mesh renderer on the same game object. Setting the
 * mesh, loading and the arrival of a component lead to the same two steps, updating the renderer
 * and then sending kOnMeshFilterChanged; destruction does this with no mesh. The message comes
 * last so that listeners find the renderer already updated. With no renderer present the filter
 * still keeps its reference, and hands it over when one is added.
 */
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(MeshFilter, {.persistentTypeID = 33, .callbacks = {.initialize = MeshFilter::InitializeClass}})
IMPLEMENT_TRANSFERS(MeshFilter)

namespace
{
void HandleDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}
}

void MeshFilter::InitializeClass()
{
    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    // Covers a renderer that arrives after the filter: whichever component was added, the callback
    // compares the two mesh references again.
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidAddComponent, &HandleDidAddComponent, nullptr);
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Mesh);
}

MeshRenderer* MeshFilter::FindMeshRenderer() const
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    return static_cast<MeshRenderer*>(go->QueryComponentByType(MeshRenderer::GetTypeStatic()));
}

void MeshFilter::SendFilterChanged()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    MessageData data;
    go->SendMessageAny(kOnMeshFilterChanged, data);
}

void MeshFilter::SetSharedMesh(InstanceID mesh)
{
    m_Mesh.SetInstanceID(mesh);
    if (MeshRenderer* renderer = FindMeshRenderer())
        renderer->SetSharedMesh(mesh);
    SendFilterChanged();
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh)
{
    SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone);
}

void MeshFilter::AssignMeshToRenderer()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer();
    // The comparison spares the renderer a needless refresh; the message below goes out either
    // way.
    if (renderer != nullptr && renderer->GetMeshPPtr() != m_Mesh.GetInstanceID())
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
    SendFilterChanged();
}

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    MeshRenderer* renderer = FindMeshRenderer();
    if (renderer != nullptr && renderer->GetMeshPPtr() != kInstanceIDNone)
        renderer->SetSharedMesh(kInstanceIDNone);
    SendFilterChanged();
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instance = Mesh::InstantiateForOwner(m_Mesh.Get(), this);
    // Null means no instance came back, and an equal ID means the filter already refers to this
    // mesh. Neither case changes a reference, so no message is sent.
    if (instance == nullptr || instance->GetInstanceID() == m_Mesh.GetInstanceID())
        return instance;
    MeshRenderer* renderer = FindMeshRenderer();
    if (renderer == nullptr)
    {
        m_Mesh.SetInstanceID(instance->GetInstanceID());
        SendFilterChanged();
        return instance;
    }
    // Handing out a private mesh must not undo the renderer's static batching range.
    const StaticBatchInfo batch = renderer->GetStaticBatchInfo();
    m_Mesh.SetInstanceID(instance->GetInstanceID());
    renderer->SetSharedMesh(instance->GetInstanceID());
    SendFilterChanged();
    // SetSharedMesh clears the renderer's batch range when its cached mesh changes, so the range
    // is copied before that call and put back here, after the listeners have run.
    renderer->SetStaticBatchInfo(batch.firstSubMesh, batch.subMeshCount);
    return instance;
}
