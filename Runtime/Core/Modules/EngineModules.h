#pragma once
// Feature modules join the engine through one registration function each, called in a fixed
// order by RegisterAllEngineModules (the order is Modules/ModuleList.inc). A registration function
// only appends the module's work to the lifecycle arrays; the work runs at the matching stage.
//
// A module defines its registration function in its own library with one line:
//
//   static void RegisterAudioInternalCalls() { ... }
//   static void StartAudioModule() { ...; SetAudioInterface(TOVAN_NEW(AudioInterfaceImpl, kMemAudio)()); }
//   static void ShutdownAudioModule() { TOVAN_DELETE(GetAudioInterface(), kMemAudio); SetAudioInterface(nullptr); }
//   DEFINE_ENGINE_MODULE(Audio, RegisterAudioInternalCalls, StartAudioModule, ShutdownAudioModule)
//
// and the executable links it with tovan_link_engine_modules() (see EngineModules.cmake).

// Calls the registration function of every module linked into the program, in list order.
// Modules that are not linked register nothing; rows without native work register three empty
// callbacks.
void RegisterAllEngineModules();

// Appends the module's three callbacks: internal calls to the after-internal-calls array,
// start-up to the after-engine-initialisation array, shutdown to the engine-clean-up array.
// A null function is registered as an empty one, so the arrays never hold a null entry. A
// module's internal-call registration already in its array is not added again.
void RegisterEngineModuleCallbacks(void (*registerInternalCalls)(), void (*startUp)(), void (*shutdown)());

#define DEFINE_ENGINE_MODULE(Name, registerInternalCalls, startUp, shutdown) \
    void Register##Name##Module() { RegisterEngineModuleCallbacks((registerInternalCalls), (startUp), (shutdown)); }
