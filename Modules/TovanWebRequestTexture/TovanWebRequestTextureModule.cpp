// The texture download handler's module: its script calls.
#include "Modules/TovanWebRequest/WebRequestBindingSupport.h"
#include "Modules/TovanWebRequestTexture/DownloadHandlerTexture.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Passed along by the two calls that look up an existing handler, so both use the same class name.
const char kClassName[] = "DownloadHandlerTexture";

void DownloadHandlerTexture_InternalCreateTexture(ScriptingObjectPtr self, bool readable)
{
    // Checked before the handler is allocated, so a null object leaves nothing behind.
    RaiseNullReferenceIfNull(self);
    BindDownloadHandler(self, TOVAN_NEW(DownloadHandlerTexture, kMemWebRequest)(readable));
}

ScriptingObjectPtr DownloadHandlerTexture_InternalGetTextureNative(ScriptingObjectPtr self)
{
    DownloadHandlerTexture& handler = DownloadHandlerOrRaise<DownloadHandlerTexture>(self, kClassName);
    // GetTexture returns null both before completion and for a body that is no image. Raising here
    // separates the two: a null texture past this point belongs to a finished download.
    if (!handler.IsDone())
        RaiseInvalidOperationException("Texture has not yet finished downloading");
    return GetScriptingWrapper(handler.GetTexture());
}

ScriptingArrayPtr DownloadHandlerTexture_InternalGetData(ScriptingObjectPtr self)
{
    DownloadHandlerTexture& handler = DownloadHandlerOrRaise<DownloadHandlerTexture>(self, kClassName);
    // Unlike the texture call, this one has no IsDone check and gives whatever bytes have arrived.
    return CopyBytesToScriptingArray(handler.GetData(), handler.GetDataLength());
}

// Names are written out by hand, so each string must match its script method exactly; the compiler
// cannot notice a difference. The null pair ends the table and must stay last.
const InternalCallEntry kTextureHandlerCalls[] = {
    {"TovanEngine.Networking.DownloadHandlerTexture::InternalCreateTexture", reinterpret_cast<const void*>(&DownloadHandlerTexture_InternalCreateTexture)},
    {"TovanEngine.Networking.DownloadHandlerTexture::InternalGetTextureNative", reinterpret_cast<const void*>(&DownloadHandlerTexture_InternalGetTextureNative)},
    {"TovanEngine.Networking.DownloadHandlerTexture::InternalGetData", reinterpret_cast<const void*>(&DownloadHandlerTexture_InternalGetData)},
    {nullptr, nullptr},
};

void RegisterTextureHandlerBindings() { RegisterInternalCallBlock(kTextureHandlerCalls); }
}

// The module supplies its registration function and leaves the other two hooks null.
DEFINE_ENGINE_MODULE(TovanWebRequestTexture, RegisterTextureHandlerBindings, nullptr, nullptr)
