// The video module's registration: the script calls of players and clips, the manager's two
// player-loop stages, installed at start-up and cleared at shutdown, and the decode shader's
// materials released with the module. The
// VideoPlayer class creates and destroys the manager through its class hooks.
#include "Modules/Video/Bindings/VideoBindings.h"
#include "Modules/Video/Player/VideoManager.h"
#include "Modules/Video/Playback/VideoDecodePasses.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// After the fixed-step loop, before the behaviours' Update; and late, before the frame renders.
const int32_t kVideoManagerUpdateSlot = 60;
const int32_t kVideoTargetTexturesSlot = 80;

void UpdateVideoPlayers()
{
    if (VideoManager* manager = GetVideoManager())
        manager->Update();
}

void UpdateVideoTargetTextures()
{
    if (!IsRenderingStageEnabled() || !IsGfxDevice() || !GetGfxDevice().IsValidState())
        return;
    if (VideoInterface* video = GetVideoInterface())
        video->UpdateTargetTextures();
}

void StartVideoModule()
{
    (void)INSTALL_PLAYER_LOOP_SLOT(kVideoManagerUpdateSlot, UpdateVideoPlayers, "Video");
    (void)INSTALL_PLAYER_LOOP_SLOT(kVideoTargetTexturesSlot, UpdateVideoTargetTextures, "Video");
}

void ShutdownVideoModule()
{
    ReleaseVideoDecodeMaterials();
    ClearPlayerLoopSlot(kVideoManagerUpdateSlot);
    ClearPlayerLoopSlot(kVideoTargetTexturesSlot);
}
} // namespace

DEFINE_ENGINE_MODULE(Video, RegisterVideoBindings, StartVideoModule, ShutdownVideoModule)
