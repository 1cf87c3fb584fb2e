// The particle renderer's class registration and what its set-up hooks into the engine: the mesh
// deletion message, the render-node fills, the transform update of renderer type 8 and the mask
// stencil states made once graphics are up.
#include "Modules/ParticleSystem/Rendering/ParticleRendererNodes.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"

IMPLEMENT_OBJECT_CLASS(ParticleSystemRenderer, {.persistentTypeID = 199,
                                                .callbacks = {.initialize = ParticleSystemRenderer::InitializeClass,
                                                              .cleanup = ParticleSystemRenderer::CleanupClass}})

namespace
{
void OnDidModifyMeshDelete(Object* receiver, int32_t, MessageData& data)
{
    Object* sender = static_cast<Object*>(data.pointerValue);
    if (sender == nullptr || !sender->Is<Mesh>())
        return;
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(*static_cast<Mesh*>(sender));
}
} // namespace

void ParticleSystemRenderer::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMeshDelete, &OnDidModifyMeshDelete, nullptr);
    RegisterParticleRendererNodeCallbacks();
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RegisterRendererType(kRendererParticleSystem, &ParticleSystemRenderer::UpdateTransformInfoJob, &RendererUpdateManager::PrepareDefaultJobData,
                                      &RendererUpdateManager::PrepareDefaultSingleJobData, &RendererUpdateManager::FinishDefaultJobData);
    // A full array refuses the callback and reports it.
    (void)GetGlobalCallbacks().didInitializeEngineGraphics.Register(&CreateParticleMaskStencilStates);
}

void ParticleSystemRenderer::CleanupClass()
{
    UnregisterParticleRendererNodeCallbacks();
    GetGlobalCallbacks().didInitializeEngineGraphics.Unregister(&CreateParticleMaskStencilStates);
    ClearParticleMaskStencilStates();
}
