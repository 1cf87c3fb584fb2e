// The occlusion module's registration: the portal and area script calls, the back end created
// once the engine is initialised and freed at clean-up.
#include "Modules/OcclusionCulling/OcclusionBindings.h"
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Runtime/Core/Modules/EngineModules.h"

DEFINE_ENGINE_MODULE(OcclusionCulling, RegisterOcclusionBindings, CreateOcclusionCullingBackEnd, DestroyOcclusionCullingBackEnd)
