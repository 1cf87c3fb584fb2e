// The occlusion module's registration: no script calls of its own at start, the back end created
// once the engine is initialised and freed at clean-up.
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
void RegisterOcclusionCullingInternalCalls() {}
} // namespace

DEFINE_ENGINE_MODULE(OcclusionCulling, RegisterOcclusionCullingInternalCalls, CreateOcclusionCullingBackEnd, DestroyOcclusionCullingBackEnd)
