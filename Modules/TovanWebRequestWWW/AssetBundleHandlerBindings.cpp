// Script calls of the bundle download handler.
#include "Modules/TovanWebRequestWWW/AssetBundleHandlerBindings.h"
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/TovanWebRequest/WebRequestBindingSupport.h"
#include "Modules/TovanWebRequestWWW/DownloadHandlerAssetBundle.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Both arguments are checked before the string conversion and the allocation, so a null raises
// before a handler exists.
void DownloadHandler_InternalCreateAssetBundle(ScriptingObjectPtr self, ScriptingStringPtr url, uint32_t crc)
{
    RaiseNullReferenceIfNull(self);
    RaiseNullReferenceIfNull(url);
    const core::string text = ScriptingStringToUtf8(url);
    BindDownloadHandler(self, TOVAN_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(text.c_str(), crc));
}

void DownloadHandler_INTERNAL_CALL_InternalCreateAssetBundleCached(ScriptingObjectPtr self, ScriptingStringPtr url, ScriptingStringPtr name,
                                                                   const Hash128* hash, uint32_t crc)
{
    RaiseNullReferenceIfNull(self);
    RaiseNullReferenceIfNull(url);
    // The hash arrives by pointer and is dereferenced for the constructor below, so it needs the
    // same check as the objects.
    RaiseNullReferenceIfNull(hash);
    const core::string urlText = ScriptingStringToUtf8(url);
    // Unlike the url, a null name is accepted and becomes an empty string.
    const core::string nameText = name != nullptr ? ScriptingStringToUtf8(name) : core::string(kMemString);
    BindDownloadHandler(self, TOVAN_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(urlText.c_str(), nameText.c_str(), *hash, crc));
}

// Reading this property can do work: the first read after the data is complete makes the bundle
// inside GetAssetBundle. Earlier reads, and reads after a failure, pass null to the wrapper
// lookup.
ScriptingObjectPtr DownloadHandlerAssetBundle_get_assetBundle(ScriptingObjectPtr self)
{
    DownloadHandlerAssetBundle& handler = DownloadHandlerOrRaise<DownloadHandlerAssetBundle>(self, "DownloadHandlerAssetBundle");
    return GetScriptingWrapper(handler.GetAssetBundle());
}

// The cast to a plain pointer drops the signature, so the compiler cannot check that a function
// fits its script declaration; change both together. The null pair closes the table, so new
// entries go before it.
const InternalCallEntry kAssetBundleHandlerCalls[] = {
    {"TovanEngine.Networking.DownloadHandler::InternalCreateAssetBundle", reinterpret_cast<const void*>(&DownloadHandler_InternalCreateAssetBundle)},
    {"TovanEngine.Networking.DownloadHandler::INTERNAL_CALL_InternalCreateAssetBundleCached",
     reinterpret_cast<const void*>(&DownloadHandler_INTERNAL_CALL_InternalCreateAssetBundleCached)},
    {"TovanEngine.Networking.DownloadHandlerAssetBundle::get_assetBundle", reinterpret_cast<const void*>(&DownloadHandlerAssetBundle_get_assetBundle)},
    {nullptr, nullptr},
};
}

void RegisterAssetBundleHandlerBindings() { RegisterInternalCallBlock(kAssetBundleHandlerCalls); }
