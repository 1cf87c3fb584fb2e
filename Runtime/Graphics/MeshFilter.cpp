#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer.h"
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
MeshFilterRendererHooks s_MeshFilterRendererHooks = {};
const HookSlotName kMeshFilterRendererHooksSlots[] = {
    HOOK_SLOT(MeshFilterRendererHooks, meshRendererType),
    HOOK_SLOT(MeshFilterRendererHooks, getMeshPPtr),
    HOOK_SLOT(MeshFilterRendererHooks, setSharedMesh),
};
RegisterHookTable s_MeshFilterRendererHooksRegistration("MeshFilterRendererHooks", s_MeshFilterRendererHooks, kMeshFilterRendererHooksSlots);

void HandleDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}
}

MeshFilterRendererHooks& GetMeshFilterRendererHooks()
{
    return s_MeshFilterRendererHooks;
}

void MeshFilter::InitializeClass()
{
    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidAddComponent, &HandleDidAddComponent, nullptr);
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Mesh);
}

Renderer* MeshFilter::FindMeshRenderer() const
{
    const MeshFilterRendererHooks& hooks = s_MeshFilterRendererHooks;
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || hooks.meshRendererType == nullptr)
        return nullptr;
    return static_cast<Renderer*>(go->QueryComponentByType(hooks.meshRendererType));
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
    if (Renderer* renderer = FindMeshRenderer(); renderer != nullptr && s_MeshFilterRendererHooks.setSharedMesh != nullptr)
        s_MeshFilterRendererHooks.setSharedMesh(*renderer, mesh);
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
    const MeshFilterRendererHooks& hooks = s_MeshFilterRendererHooks;
    Renderer* renderer = FindMeshRenderer();
    if (renderer != nullptr && hooks.getMeshPPtr != nullptr && hooks.setSharedMesh != nullptr &&
        hooks.getMeshPPtr(*renderer) != m_Mesh.GetInstanceID())
        hooks.setSharedMesh(*renderer, m_Mesh.GetInstanceID());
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
    const MeshFilterRendererHooks& hooks = s_MeshFilterRendererHooks;
    Renderer* renderer = FindMeshRenderer();
    if (renderer != nullptr && hooks.getMeshPPtr != nullptr && hooks.setSharedMesh != nullptr && hooks.getMeshPPtr(*renderer) != kInstanceIDNone)
        hooks.setSharedMesh(*renderer, kInstanceIDNone);
    SendFilterChanged();
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instance = Mesh::InstantiateForOwner(m_Mesh.Get(), this);
    if (instance == nullptr || instance->GetInstanceID() == m_Mesh.GetInstanceID())
        return instance;
    Renderer* renderer = FindMeshRenderer();
    if (renderer == nullptr)
    {
        m_Mesh.SetInstanceID(instance->GetInstanceID());
        SendFilterChanged();
        return instance;
    }
    // Handing out a private mesh must not undo the renderer's static batching range.
    const StaticBatchInfo batch = renderer->GetStaticBatchInfo();
    m_Mesh.SetInstanceID(instance->GetInstanceID());
    if (s_MeshFilterRendererHooks.setSharedMesh != nullptr)
        s_MeshFilterRendererHooks.setSharedMesh(*renderer, instance->GetInstanceID());
    SendFilterChanged();
    renderer->SetStaticBatchInfo(batch.firstSubMesh, batch.subMeshCount);
    return instance;
}
