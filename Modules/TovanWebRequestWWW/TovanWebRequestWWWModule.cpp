// The legacy download module's registration: the bundle handler's script calls, and at shutdown
// the list of web streams. The frame driver hands the finished streams over once a frame
// (UpdateWebStreams, in its web downloads stage).
#include "Modules/TovanWebRequestWWW/AssetBundleHandlerBindings.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Runtime/Core/Modules/EngineModules.h"

DEFINE_ENGINE_MODULE(TovanWebRequestWWW, RegisterAssetBundleHandlerBindings, nullptr, DestroyWebStreamList)
