// Application's folders and facts for scripts.
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
ScriptingStringPtr Application_get_streamingAssetsPath()
{
    return CreateScriptingStringFromEngineString(GetStreamingAssetsPath());
}

const InternalCallEntry kApplicationCalls[] = {
    { "TovanEngine.Application::get_streamingAssetsPath", reinterpret_cast<const void*>(Application_get_streamingAssetsPath) },
    { nullptr, nullptr },
};
}

void RegisterApplicationBindings()
{
    RegisterInternalCallBlock(kApplicationCalls);
}
