/*
 * Supplies the player's own stage functions and puts them into the player loop table, from which
 * PlayerLoop calls them each frame. Most stages are thin: they fetch a manager or device, return
 * quietly when it is null, and forward one call. Many are also gated by whether the world plays
 * this frame, whether the rendering stage is enabled, or batch mode. kCoreStages pairs each
 * function with its slot, and both registering and unregistering walk that one list. Some stages
 * call hook slots through InvokePlayerLoopHook, so further functions run from inside their work.
 */
#include "Runtime/Graphics/Texture/CustomRenderTextureManager.h"
#include "Runtime/Player/PlayerLoopStages.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/RenderManagerRegistration.h"
#include "Runtime/Graphics/RendererPlayerLoop.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInputState.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/FramePacing.h"
#include "Runtime/Player/FramePresentation.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Player/PlayerGraphicsDevice.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Scene/SceneSystemHooks.h"

namespace
{
// Delayed-call modes the stages run.
const int32_t kDelayedCallsAfterFixedStep = 1;
const int32_t kDelayedCallsEachFrame = 2;
const int32_t kDelayedCallsBeforeFixedLoop = 4;
const int32_t kDelayedCallsAfterRendering = 32;
const int32_t kTempRenderTextureUnusedFrames = 15;
const int32_t kSendMouseEventsMode = 1;

// Carries the text field state from TextFieldSnapshotStage to TextFieldResetStage later in the
// same frame.
bool s_TextFieldInputSnapshot = false;

// Keeps a slot filled without doing work, so the slot still shows in the printed frame schedule,
// which leaves out null slots.
void EmptyStage()
{
}

// Loading also steps the uploads, so textures a scene load waits for reach the device while it
// waits and not only once frames run again.
void StepAsyncUploadsWhilePreloading(bool)
{
    ScheduleAsyncUploads();
}

// Runs the work scripts posted to the main thread's synchronisation context (async methods going
// on after an await, work posted from other threads); nothing before the script domain is set up.
void SynchronizationContextStage()
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesIfBuilt();
    // The classes can exist without this method, so both are tested before the call.
    if (core != nullptr && core->Method(kCoreSynchronizationContextExecuteTasks) != nullptr)
        CoreSynchronizationContextExecuteTasks::Invoke();
}

void BackgroundJobCompletionStage()
{
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        queue->ExecuteMainThreadJobs();
}

// Tells the screen manager whether the mouse lies within the window. Both edges count as inside:
// with a width of 1920, x = 0 and x = 1920 pass and x = 1921 does not. Batch mode leaves the
// stored value as it was.
void CursorInsideWindowStage()
{
    if (IsPlayerLoopBatchMode())
        return;
    ScreenManager* screen = GetScreenManagerPtr();
    InputManager* input = GetInputManager();
    if (screen == nullptr || input == nullptr)
        return;
    const Vector2f& position = input->GetMousePosition();
    bool inside = position.x >= 0.0f && position.x <= float(screen->GetWidth()) && position.y >= 0.0f && position.y <= float(screen->GetHeight());
    screen->SetCursorInsideWindow(inside);
}

// Both frame-stats stages run each frame, but the device's present timing matches at most one of
// them: 0 resets the stats at the frame's start, 1 at its end, and another value resets them at
// neither.
void ResetFrameStatsAtPresentMode(int32_t mode)
{
    GfxDevice* device = GetPlayerGfxDevice();
    if (device != nullptr && device->GetPresentTiming() == mode)
        device->ResetFrameStats();
}

void FrameStatsAtFrameStartStage() { ResetFrameStatsAtPresentMode(0); }
void FrameStatsAtFrameEndStage() { ResetFrameStatsAtPresentMode(1); }

void WebDownloadsStage()
{
    UpdateWebStreams();
}

void ProceduralMaterialsStage()
{
    UpdateProceduralMaterials();
}

void RendererSceneFrameStartStage()
{
    if (IsRenderingStageEnabled())
        RendererSceneFrameStart();
}

void TempRenderTextureStage()
{
    CollectTempRenderTextures(kTempRenderTextureUnusedFrames);
    InvokePlayerLoopHook(kTextRenderingHookSlot);
}

// Input advances only while the world plays, on the frame's scaled delta time.
void InputAxesStage()
{
    InputManager* input = GetInputManager();
    if (input == nullptr || !IsWorldPlayingThisFrame())
        return;
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the input is still processed, with a delta time of zero.
    input->ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

// The mode and the play condition are template parameters because a loop slot holds a plain
// function without arguments; each combination becomes its own function.
template<int32_t Mode, bool OnlyWhilePlaying>
void DelayedCallStage()
{
    if (OnlyWhilePlaying && !IsWorldPlayingThisFrame())
        return;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(Mode);
}

void AfterRenderingDelayedCallStage()
{
    if (!IsRenderingStageEnabled())
        return;
    // The rendering gate above covers both steps: with rendering disabled, neither the delayed
    // calls of this mode nor the XR hook run.
    DelayedCallStage<kDelayedCallsAfterRendering, false>();
    InvokePlayerLoopHook(kXRAfterRenderHookSlot);
}

// Takes the function that finds the manager and not the manager itself, so the lookup happens on
// each call and a manager created or destroyed after registration is handled.
template<BehaviourManager* (*Manager)(), bool OnlyWhilePlaying>
void BehaviourStage()
{
    if (OnlyWhilePlaying && !IsWorldPlayingThisFrame())
        return;
    if (BehaviourManager* manager = Manager())
        manager->Update();
}

void TextFieldSnapshotStage()
{
    InputManager* input = GetInputManager();
    s_TextFieldInputSnapshot = input != nullptr && input->GetTextFieldInput();
}

void MouseEventsStage()
{
    BuildSettings* build = GetBuildSettingsPtr();
    if (!IsWorldPlayingThisFrame() || build == nullptr || !build->usesOnMouseEvents)
        return;
    // The scripts' own dispatch sends the scene's objects their mouse messages.
    const CoreScriptingClasses* core = GetCoreScriptingClassesIfBuilt();
    if (core != nullptr && core->Method(kCoreDoSendMouseEvents) != nullptr)
        CoreDoSendMouseEvents::Invoke(kSendMouseEventsMode);
}

// The manager in Slot must derive from GameManager, since the cast is not checked at run time.
template<int32_t Slot>
void ManagerFrameUpdateStage()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (Object* manager = GetManagerFromContext(Slot))
        static_cast<GameManager*>(manager)->PerFrameUpdateHook();
}

// The hooks run in the order written, with the before-render hook last; that is how
// ApplicationBeforeRenderStage, stored in kBeforeRenderHookSlot, gets called.
void LateUpdateHooksStage()
{
    InvokePlayerLoopHook(kXRLateUpdateHookSlot);
    InvokePlayerLoopHook(kLateUpdateHook127Slot);
    InvokePlayerLoopHook(kLateUpdateHook125Slot);
    InvokePlayerLoopHook(kBeforeRenderHookSlot);
}

void CustomRenderTextureStage()
{
    GfxDevice* device = GetPlayerGfxDevice();
    // The device must exist and report a valid state before the custom textures are updated;
    // otherwise the update is skipped for this frame.
    if (IsRenderingStageEnabled() && device != nullptr && device->IsValidState())
    {
        if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
            manager->Update(false);
    }
}

void BatchModeRenderStage()
{
    if (IsRenderingStageEnabled() && IsPlayerLoopBatchMode())
        ClearBatchModeCameras();
}

void RenderersAndLightsStage()
{
    UpdateRenderersAndLightsForFrame();
}

void XRBeforePresentStage()
{
    if (IsRenderingStageEnabled())
        InvokePlayerLoopHook(kXRBeforePresentHookSlot);
}

void InputEndFrameStage()
{
    if (InputManager* input = GetInputManager())
        input->InputEndFrame();
}

// Runs one position after InputEndFrameStage, so events still queued by then are not carried into
// the next frame.
void InputEventQueueStage()
{
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->Clear();
}

// Resets the axes only when text field input was off at the snapshot and is on now, that is, when
// it was switched on during this frame. A field that was already active, or one that has just been
// left, causes no reset.
void TextFieldResetStage()
{
    InputManager* input = GetInputManager();
    if (input != nullptr && input->GetTextFieldInput() && !s_TextFieldInputSnapshot)
        input->ResetInputAxes();
}

void MemoryMaintenanceStage()
{
    GetMemoryManager().FrameMaintenance(false);
}

// Raises the scripts' before-render event; nothing before the script domain is set up.
void ApplicationBeforeRenderStage()
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesIfBuilt();
    if (core != nullptr && core->Method(kCoreApplicationInvokeOnBeforeRender) != nullptr)
        CoreApplicationInvokeOnBeforeRender::Invoke();
}

// One row of the registration list: where a stage goes, what is called, and the text printed for
// it.
struct CoreStage
{
    int32_t slot;
    PlayerLoopFunction function;
    // The function as written, for the printed frame schedule.
    const char* name;
};
// The function is variadic because a template argument list holds commas: the preprocessor splits
// DelayedCallStage<kDelayedCallsEachFrame, false> into two arguments, and __VA_ARGS__ joins them
// again for both the pointer and its name.
#define CORE_STAGE(slot, ...) {slot, __VA_ARGS__, #__VA_ARGS__}

// The order of rows does not set the order of calls; the slot does, through the position table in
// PlayerLoop.cpp. Slot 82, for example, is called at position 78, ahead of slot 78 at position 81,
// though its row comes later. The delayed calls of kDelayedCallsEachFrame appear twice, in slots
// 64 and 82, and so run both before and after the late behaviour update in slot 75. A slot should
// have one row only, as a second would replace the first.
const CoreStage kCoreStages[] = {
    CORE_STAGE(0, &FramePacingStage),
    CORE_STAGE(1, &ScheduleAsyncUploads),
    CORE_STAGE(8, &EmptyStage),
    CORE_STAGE(13, &BackgroundJobCompletionStage),
    CORE_STAGE(14, &CursorInsideWindowStage),
    CORE_STAGE(16, &EmptyStage),
    CORE_STAGE(17, &PresentPreviousFrameStage),
    CORE_STAGE(18, &FrameStatsAtFrameStartStage),
    CORE_STAGE(19, &WebDownloadsStage),
    CORE_STAGE(21, &UpdatePreloadingForPlayer),
    CORE_STAGE(22, &RendererSceneFrameStartStage),
    CORE_STAGE(23, &TempRenderTextureStage),
    CORE_STAGE(26, &InputAxesStage),
    CORE_STAGE(29, &DelayedCallStage<kDelayedCallsBeforeFixedLoop, false>),
    CORE_STAGE(39, &EmptyStage),
    CORE_STAGE(42, &BehaviourStage<&GetFixedUpdateBehaviourManager, true>),
    CORE_STAGE(49, &DelayedCallStage<kDelayedCallsAfterFixedStep, true>),
    CORE_STAGE(50, &SynchronizationContextStage),
    CORE_STAGE(55, &TextFieldSnapshotStage),
    CORE_STAGE(57, &MouseEventsStage),
    CORE_STAGE(62, &BehaviourStage<&GetUpdateBehaviourManager, false>),
    CORE_STAGE(64, &DelayedCallStage<kDelayedCallsEachFrame, false>),
    CORE_STAGE(70, &ManagerFrameUpdateStage<kNetworkManagerSlot>),
    CORE_STAGE(71, &ManagerFrameUpdateStage<kMasterServerInterfaceSlot>),
    // The device's per-frame step; it does nothing for a device that syncs at its present.
    CORE_STAGE(73, &GfxDeviceFrameHook),
    CORE_STAGE(75, &BehaviourStage<&GetLateUpdateBehaviourManager, false>),
    CORE_STAGE(76, &LateUpdateHooksStage),
    CORE_STAGE(78, &InvokeCanvasBatchHooks),
    CORE_STAGE(82, &DelayedCallStage<kDelayedCallsEachFrame, false>),
    CORE_STAGE(85, &ProceduralMaterialsStage),
    CORE_STAGE(86, &CustomRenderTextureStage),
    CORE_STAGE(87, &RenderersAndLightsStage),
    CORE_STAGE(95, &InvokeCanvasRenderHooks),
    CORE_STAGE(96, &RenderFrameStage),
    CORE_STAGE(97, &BatchModeRenderStage),
    CORE_STAGE(98, &AfterRenderingDelayedCallStage),
    CORE_STAGE(100, &EndOfFrameStage),
    CORE_STAGE(101, &ClearRendererScenes),
    CORE_STAGE(113, &XRBeforePresentStage),
    CORE_STAGE(103, &ApplyPendingResolutionStage),
    CORE_STAGE(104, &InputEndFrameStage),
    CORE_STAGE(105, &InputEventQueueStage),
    // Nothing queues shader work for the main thread: the slot keeps its place in the frame.
    CORE_STAGE(106, &EmptyStage),
    CORE_STAGE(107, &TextFieldResetStage),
    CORE_STAGE(110, &MemoryMaintenanceStage),
    CORE_STAGE(112, &FrameStatsAtFrameEndStage),
    CORE_STAGE(kBeforeRenderHookSlot, &ApplicationBeforeRenderStage),
};
}

// Does nothing until both the device and the quality settings exist, so a preload update that
// comes early is harmless. The settings are read on every call, so a changed quality level counts
// from the next step.
void ScheduleAsyncUploads()
{
    GfxDevice* device = GetPlayerGfxDevice();
    QualitySettings* quality = GetQualitySettingsPtr();
    if (device != nullptr && quality != nullptr)
        device->AsyncResourceUpload(quality->GetCurrent().asyncUploadTimeSlice, quality->GetCurrent().asyncUploadBufferSize, false);
}

void RegisterCorePlayerLoopCallbacks()
{
    // The names are string literals, which live as long as the program, so the table may keep the
    // pointers.
    for (const CoreStage& stage : kCoreStages)
        (void)InstallPlayerLoopSlot(stage.slot, stage.function, "Player", stage.name);
    (void)GetGlobalCallbacks().didUpdatePreloading.RegisterOnce(&StepAsyncUploadsWhilePreloading);
}

// Slots are cleared by number, without comparing the stored function, so a function that other
// code has put into one of these slots since is removed too.
void UnregisterCorePlayerLoopCallbacks()
{
    for (const CoreStage& stage : kCoreStages)
        ClearPlayerLoopSlot(stage.slot);
    GetGlobalCallbacks().didUpdatePreloading.Unregister(&StepAsyncUploadsWhilePreloading);
}
