/*
 * Connects the camera library to the engine's hook tables, callbacks and registries, and takes
 * those connections down again. Installation creates the render manager before anything else is
 * connected, and removal destroys it after everything else is gone. The connections live in the
 * tables themselves, so this code keeps no state of its own. The two functions form a pair: a
 * connection added to one needs its counterpart in the other.
 */
#include "Runtime/Camera/CameraRenderingWiring.h"
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Camera/CameraRender/GrabPassWiring.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/CameraRender/TextureBlitWiring.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/Camera/Deferred/DeferredShading.h"
#include "Runtime/Camera/Deferred/MotionVectors.h"
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/GUI/GUITexturesWiring.h"
#include "Runtime/Camera/HalosAndFlares/HalosAndFlaresWiring.h"
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/LightProbes/LightmapSettingsProbes.h"
#include "Runtime/Camera/MeshRendering/BillboardNodes.h"
#include "Runtime/Camera/MeshRendering/IntermediateRenderer.h"
#include "Runtime/Camera/Probes/ProbesWiring.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderLoopWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/RenderManagerRegistration.h"

void InstallCameraRenderingWiring()
{
    RenderManager::Create();
    // The function's address identifies the registration, and removal passes the same address to
    // Unregister.
    GetGlobalCallbacks().didChangeScreenResolution.RegisterOnce(&ResetCameraAspectsForResolution);
    InstallCulledRendererDispatch();
    RegisterIntermediateNodeFill();
    InstallTextureBlits();
    InstallGrabPasses();
    // Hook slots hold plain function addresses, which lets the script behaviour code call into the
    // camera library without depending on it.
    InstallHook(GetMonoBehaviourModuleHooks().linkRenderObjectReceiver, &LinkRenderObjectReceiverWhileManaged);
    InstallHook(GetMonoBehaviourModuleHooks().addImageFilter, &AddScriptImageEffect);
    InstallHook(GetMonoBehaviourModuleHooks().removeImageFilter, &RemoveScriptImageEffect);
    InstallHook(GetGraphicsSettingsHooks().refreshAllLights, &RefreshAllLights);
    InstallLightmapSettingsProbes();
    // Hands the function over instead of calling it: the script calls are registered when the list
    // of registrations is run.
    AddBindingBlockRegistration(&RegisterCameraBindingBlocks);
    InstallProbesWiring();
    InstallScriptableRenderLoopWiring();
    InstallComputeScriptingWiring();
    InstallGUITexturesWiring();
    InstallHalosAndFlaresWiring();
}

void RemoveCameraRenderingWiring()
{
    // Down to the binding blocks this is the exact reverse of the installation order, so wiring
    // installed later is gone before what was installed ahead of it.
    RemoveHalosAndFlaresWiring();
    RemoveGUITexturesWiring();
    RemoveComputeScriptingWiring();
    RemoveScriptableRenderLoopWiring();
    RemoveProbesWiring();
    RemoveBindingBlockRegistration(&RegisterCameraBindingBlocks);
    RemoveGrabPasses();
    ClearHook(GetMonoBehaviourModuleHooks().addImageFilter);
    ClearHook(GetMonoBehaviourModuleHooks().removeImageFilter);
    ClearHook(GetMonoBehaviourModuleHooks().linkRenderObjectReceiver);
    ClearHook(GetGraphicsSettingsHooks().refreshAllLights);
    RemoveTextureBlits();
    // The cached blit materials go with every other object at the end: only their references.
    ForgetBlitMaterials();
    // These three resets have no counterpart in the installation; they drop materials the render
    // paths hold.
    ResetMotionVectorsMaterial();
    ResetPrePassMaterials();
    ResetDeferredShadingMaterials();
    RemoveLightmapSettingsProbes();
    // The forward lights' blocks outlive every camera of a run: they go with the camera road.
    ReleaseForwardLightBlocks();
    UnregisterIntermediateNodeFill();
    RemoveCulledRendererDispatch();
    GetGlobalCallbacks().didChangeScreenResolution.Unregister(&ResetCameraAspectsForResolution);
    // Last, so the manager still exists while the steps above run.
    RenderManager::Destroy();
}
