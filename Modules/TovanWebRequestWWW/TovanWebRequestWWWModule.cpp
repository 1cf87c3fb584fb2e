// The legacy download module's registration: the bundle handler's script calls, and at shutdown
// the list of web streams. Its per-frame hand-over of finished streams runs in the player loop
// through the player's web wiring.
#include "Modules/TovanWebRequestWWW/AssetBundleHandlerBindings.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Runtime/Core/Modules/EngineModules.h"

DEFINE_ENGINE_MODULE(TovanWebRequestWWW, RegisterAssetBundleHandlerBindings, nullptr, DestroyWebStreamList)
