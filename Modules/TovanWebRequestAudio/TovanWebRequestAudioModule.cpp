// The audio clip and movie download handlers' module: their script calls and those of the
// bridge that makes clips and movies over any download handler for the legacy download class.
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/Video/MovieTexture.h"
#include "Modules/TovanWebRequest/WebRequestBindingSupport.h"
#include "Modules/TovanWebRequestAudio/MediaDownloadHandlers.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
void DownloadHandlerAudioClip_InternalCreateAudioClip(ScriptingObjectPtr self, ScriptingStringPtr url, int32_t audioType)
{
    // Both checks come before the handler is made, so a null argument leaves no handler behind.
    // Unlike the bridge's clip call below, this one does not accept a null url.
    RaiseNullReferenceIfNull(self);
    RaiseNullReferenceIfNull(url);
    const core::string text = ScriptingStringToUtf8(url);
    // The handler builds its own string from text, which lives only until this call returns.
    BindDownloadHandler(self, TOVAN_NEW(DownloadHandlerAudioClip, kMemWebRequest)(text.c_str(), audioType));
}

ScriptingObjectPtr DownloadHandlerAudioClip_get_audioClip(ScriptingObjectPtr self)
{
    // Scripts may ask repeatedly while the request runs: GetAudioClip makes nothing until it is
    // done, and afterwards looks up the same clip each time.
    return GetScriptingWrapper(DownloadHandlerOrRaise<DownloadHandlerAudioClip>(self, "DownloadHandlerAudioClip").GetAudioClip());
}

ScriptingArrayPtr DownloadHandlerAudioClip_InternalGetData(ScriptingObjectPtr self)
{
    DownloadHandlerAudioClip& handler = DownloadHandlerOrRaise<DownloadHandlerAudioClip>(self, "DownloadHandlerAudioClip");
    // There is no IsDone check, so during a transfer this gives the bytes received up to now.
    return CopyBytesToScriptingArray(handler.GetData(), handler.GetDataLength());
}

void DownloadHandlerMovieTexture_InternalCreateDHMovieTexture(ScriptingObjectPtr self)
{
    RaiseNullReferenceIfNull(self);
    // No url or type is needed, since a movie texture is created from the data source alone.
    BindDownloadHandler(self, TOVAN_NEW(DownloadHandlerMovieTexture, kMemWebRequest)());
}

ScriptingObjectPtr DownloadHandlerMovieTexture_get_movieTexture(ScriptingObjectPtr self)
{
    // The first call creates the movie even in mid-transfer, and its outcome stands: if that
    // attempt gives no texture, later calls do not try again.
    return GetScriptingWrapper(DownloadHandlerOrRaise<DownloadHandlerMovieTexture>(self, "DownloadHandlerMovieTexture").GetMovieTexture());
}

ScriptingArrayPtr DownloadHandlerMovieTexture_InternalGetData(ScriptingObjectPtr self)
{
    DownloadHandlerMovieTexture& handler = DownloadHandlerOrRaise<DownloadHandlerMovieTexture>(self, "DownloadHandlerMovieTexture");
    return CopyBytesToScriptingArray(handler.GetData(), handler.GetDataLength());
}

// Takes the base DownloadHandler, so the bytes may come from another kind of handler than the two
// media ones. Nothing remembers the result here: each call makes a new movie texture, where the
// handler's own getter returns the one it made.
ScriptingObjectPtr WebRequestWWW_InternalCreateMovieTextureUsingDH(ScriptingObjectPtr handler)
{
    return GetScriptingWrapper(CreateMovieTextureFromDownload(DownloadHandlerOrRaise<DownloadHandler>(handler, "DownloadHandler")));
}

// The clip counterpart of the call above, also making a new clip each time. It gives no clip until
// the handler is done, and a later call may still succeed because a failed attempt is not
// recorded.
ScriptingObjectPtr WebRequestWWW_InternalCreateAudioClipUsingDH(ScriptingObjectPtr handlerObject, ScriptingStringPtr url, bool stream, bool compressed,
                                                               int32_t audioType)
{
    DownloadHandler& handler = DownloadHandlerOrRaise<DownloadHandler>(handlerObject, "DownloadHandler");
    // A null url is accepted and becomes an empty string, so c_str below still has text to point
    // to.
    const core::string text = url != nullptr ? ScriptingStringToUtf8(url) : core::string(kMemString);
    // The stream and compressed flags come from the script, whereas DownloadHandlerAudioClip
    // passes false for both.
    return GetScriptingWrapper(CreateAudioClipFromDownload(handler, text.c_str(), stream, compressed, audioType));
}

// Builds the script name and the function name from the same two words: (WebRequestWWW,
// InternalCreateAudioClipUsingDH) gives
// "TovanEngine.Networking.WebRequestWWW::InternalCreateAudioClipUsingDH" and the address of
// WebRequestWWW_InternalCreateAudioClipUsingDH. A function listed here must therefore be named
// class, underscore, method, or the entry does not compile.
#define MEDIA_CALL(className, name) {"TovanEngine.Networking." #className "::" #name, reinterpret_cast<const void*>(&className##_##name)}
// The pair of nulls marks the end of the table, as no count is passed on registration; new entries
// go before it.
const InternalCallEntry kMediaHandlerCalls[] = {
    MEDIA_CALL(DownloadHandlerAudioClip, InternalCreateAudioClip),
    MEDIA_CALL(DownloadHandlerAudioClip, get_audioClip),
    MEDIA_CALL(DownloadHandlerAudioClip, InternalGetData),
    MEDIA_CALL(DownloadHandlerMovieTexture, InternalCreateDHMovieTexture),
    MEDIA_CALL(DownloadHandlerMovieTexture, get_movieTexture),
    MEDIA_CALL(DownloadHandlerMovieTexture, InternalGetData),
    MEDIA_CALL(WebRequestWWW, InternalCreateMovieTextureUsingDH),
    MEDIA_CALL(WebRequestWWW, InternalCreateAudioClipUsingDH),
    {nullptr, nullptr},
};
#undef MEDIA_CALL

void RegisterMediaHandlerBindings() { RegisterInternalCallBlock(kMediaHandlerCalls); }
}

// Registration is the one hook this module supplies; the other two are left null.
DEFINE_ENGINE_MODULE(TovanWebRequestAudio, RegisterMediaHandlerBindings, nullptr, nullptr)
