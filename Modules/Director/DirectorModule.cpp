// The director module: makes the director manager when the engine starts, hands it the frame's
// clocks, fills the ten player-loop slots of the playables, connects script behaviours and script
// exceptions to the playables, registers the PlayableDirector's script calls and looks up its
// managed class.
#include "Modules/Director/DirectorModule.h"
#include "Modules/Director/DirectorScriptBindings.h"
#include "Modules/Director/DirectorScriptingClasses.h"
#include "Modules/Director/ScriptPlayables.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// The stage slots of the frame's order table.
const int32_t kFrameStartSlot = 33;
const int32_t kFixedStepStartSlot = 40;
// Indexed by pass number: pass 0 goes into slot 43 and pass 6 into slot 93. The deferred
// evaluation slot, 69, lies between pass 4 at 68 and pass 5 at 81. Start and shutdown both use
// this table, so a changed slot is installed and cleared alike.
const int32_t kPassSlots[kDirectorUpdatePassCount] = {43, 48, 63, 66, 68, 81, 93};
const int32_t kDeferredEvaluationSlot = 69;

// The four clock functions give 0 while there is no time manager, so the director can call them at
// any point of the engine's life.
float DeltaTime() { return GetTimeManagerPtr() != nullptr ? GetTimeManager().GetDeltaTime() : 0.0f; }
float UnscaledDeltaTime() { return GetTimeManagerPtr() != nullptr ? GetTimeManager().GetUnscaledDeltaTime() : 0.0f; }
float FixedDeltaTime() { return GetTimeManagerPtr() != nullptr ? GetTimeManager().GetFixedDeltaTime() : 0.0f; }
float TimeScale() { return GetTimeManagerPtr() != nullptr ? GetTimeManager().GetTimeScale() : 0.0f; }
// The device's existence is tested first, because GetGfxDevice is called only when there is one to
// return.
bool DeviceFrameReady() { return IsGfxDevice() && GetGfxDevice().IsValidState(); }

// A player-loop function takes no argument, so the pass number is fixed as a template argument and
// each pass gets its own function.
template <int Pass>
void RunPass()
{
    if (DirectorManager* manager = GetDirectorManagerPtr())
        manager->UpdatePass(Pass);
}

// Must keep the order of kPassSlots and kPassFunctionNames, since StartDirectorModule joins the
// three by index: entry 3 puts RunPass<3> into slot 66 under the name "RunPass<3>".
const PlayerLoopFunction kPassFunctions[kDirectorUpdatePassCount] = {RunPass<0>, RunPass<1>, RunPass<2>, RunPass<3>, RunPass<4>, RunPass<5>, RunPass<6>};
const char* const kPassFunctionNames[kDirectorUpdatePassCount] = {"RunPass<0>", "RunPass<1>", "RunPass<2>", "RunPass<3>", "RunPass<4>", "RunPass<5>", "RunPass<6>"};

void FrameStart()
{
    if (DirectorManager* manager = GetDirectorManagerPtr())
        manager->FrameStart();
}

void FixedStepStart()
{
    if (DirectorManager* manager = GetDirectorManagerPtr())
        manager->FixedStepStart();
}

void DeferredEvaluations()
{
    if (DirectorManager* manager = GetDirectorManagerPtr())
        manager->DeferredEvaluationStage();
}

void StartDirectorModule()
{
    // Has to come first: SetClocks below uses the manager pointer without a null check. The clocks
    // are in place before any slot is installed, so no pass can run without them.
    CreateDirectorManager();
    DirectorClocks clocks;
    clocks.deltaTime = DeltaTime;
    clocks.unscaledDeltaTime = UnscaledDeltaTime;
    clocks.fixedDeltaTime = FixedDeltaTime;
    clocks.timeScale = TimeScale;
    clocks.isWorldPlayingThisFrame = IsWorldPlayingThisFrame;
    clocks.isRenderingStageEnabled = IsRenderingStageEnabled;
    clocks.isDeviceFrameReady = DeviceFrameReady;
    GetDirectorManagerPtr()->SetClocks(clocks);
    (void)INSTALL_PLAYER_LOOP_SLOT(kFrameStartSlot, FrameStart, "Director");
    (void)INSTALL_PLAYER_LOOP_SLOT(kFixedStepStartSlot, FixedStepStart, "Director");
    for (int32_t pass = 0; pass < kDirectorUpdatePassCount; ++pass)
        (void)InstallPlayerLoopSlot(kPassSlots[pass], kPassFunctions[pass], "Director", kPassFunctionNames[pass]);
    (void)INSTALL_PLAYER_LOOP_SLOT(kDeferredEvaluationSlot, DeferredEvaluations, "Director");
    StartDirectorPlayableScripts();
    // The domain is up by now; the cache follows every reload from here on.
    (void)GetDirectorScriptingClasses();
}

// Undoes the start with the slots first, so the player loop no longer calls into the director
// while it is taken apart. The manager drops its script classes while it still exists, and the
// module's own class record is freed last.
void ShutdownDirectorModule()
{
    ClearPlayerLoopSlot(kFrameStartSlot);
    ClearPlayerLoopSlot(kFixedStepStartSlot);
    for (int32_t slot : kPassSlots)
        ClearPlayerLoopSlot(slot);
    ClearPlayerLoopSlot(kDeferredEvaluationSlot);
    StopDirectorPlayableScripts();
    if (DirectorManager* manager = GetDirectorManagerPtr())
        manager->ClearScriptClasses();
    DestroyDirectorManager();
    ClearDirectorScriptingClasses();
}
}

void RegisterDirectorModuleEarlyEntry()
{
    // Three null callbacks still take a place in each lifecycle array, which keeps the positions
    // of the modules registered after this one.
    RegisterEngineModuleCallbacks(nullptr, nullptr, nullptr);
}

DEFINE_ENGINE_MODULE(Director, RegisterDirectorScriptBindings, StartDirectorModule, ShutdownDirectorModule)
