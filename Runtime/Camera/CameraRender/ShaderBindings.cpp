// Script calls of Shader besides its global property values: lookup by name, per-shader level of
// detail and queue, the property and tag ids every other property call takes, global keywords and
// the global level of detail and render-pipeline tag.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingPropertyNames.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Finds the engine shader behind a managed receiver. A null reference, a managed object with no
// engine object behind it and an object of another type all raise the same exception, so the
// callers use the returned reference with no check of their own. This relies on RaiseNullException
// not returning, since the cast after it dereferences the object.
Shader& SelfShader(ScriptingObjectPtr self)
{
    Object* object = self != nullptr ? GetEngineObjectFromScriptingObject(self) : nullptr;
    if (object == nullptr || !object->Is<Shader>())
        RaiseNullException();
    return static_cast<Shader&>(*object);
}

ScriptingObjectPtr Shader_Find(ScriptingStringPtr name)
{
    // A null name finds nothing, and so does a player without a script mapper.
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (name == nullptr || mapper == nullptr)
        return nullptr;
    Shader* shader = nullptr;
    {
        // The converted text lives only inside this block; the lookup gets its own string copy,
        // and the text is gone before the wrapper is made.
        ScriptingStringArgumentText text(name);
        shader = mapper->FindShader(core::string(text.c_str()));
    }
    return shader != nullptr ? GetScriptingWrapper(shader) : nullptr;
}

// The answer goes back as a byte that is exactly 0 or 1, as in the other yes/no calls here.
uint8_t Shader_get_isSupported(ScriptingObjectPtr self) { return SelfShader(self).IsSupported() ? 1 : 0; }
int32_t Shader_get_maximumLOD(ScriptingObjectPtr self) { return SelfShader(self).GetMaximumLOD(); }
void Shader_set_maximumLOD(ScriptingObjectPtr self, int32_t lod) { SelfShader(self).SetMaximumLOD(lod); }

// A shader between its read and its parse has no parsed form to answer from.
int32_t Shader_get_renderQueue(ScriptingObjectPtr self)
{
    const ParsedShader* parsed = SelfShader(self).GetParsedForm();
    // Without a parsed form the script gets 0 and no exception; a bad receiver has already raised
    // in SelfShader.
    return parsed != nullptr ? parsed->GetRenderQueue() : 0;
}

int32_t Shader_get_disableBatching(ScriptingObjectPtr self)
{
    const ParsedShader* parsed = SelfShader(self).GetParsedForm();
    return parsed != nullptr ? parsed->GetDisableBatching() : 0;
}

// A built-in resource of the Shader class by its resource name; null without the built-in
// resources or such a shader.
ScriptingObjectPtr Shader_FindBuiltin(ScriptingStringPtr name)
{
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    if (name == nullptr || resources == nullptr)
        return nullptr;
    Object* shader = nullptr;
    {
        ScriptingStringArgumentText text(name);
        // The lookup names the Shader type, so the result can stay a plain Object pointer: it is
        // handed to the wrapper call without a cast.
        shader = resources->GetResource(Shader::GetTypeStatic(), core::string(text.c_str()));
    }
    return shader != nullptr ? GetScriptingWrapper(shader) : nullptr;
}

int32_t Shader_PropertyToID(ScriptingStringPtr name) { return PropertyIdFromManagedString(name); }

int32_t Shader_TagToID(ScriptingStringPtr name)
{
    // A null name answers 0 here and never reaches the tag table.
    if (name == nullptr)
        return 0;
    ScriptingStringArgumentText text(name);
    return ShaderTagNameToID(text.c_str());
}

ScriptingStringPtr Shader_IDToTag(int32_t id)
{
    const core::string name = ShaderTagIDToName(id);
    return CreateScriptingStringFromEngineString(name);
}

// Global keywords are bits of the default pass context; nothing else learns of a change.
int GlobalKeywordIndex(ScriptingStringPtr name)
{
    // There is no receiver to check, because keywords are named globally. An unknown name gets an
    // index rather than an error, so even asking whether a keyword is enabled, or disabling it,
    // can create the keyword.
    ScriptingStringArgumentText text(name);
    return GetOrCreateShaderKeyword(text.c_str());
}

uint8_t Shader_IsKeywordEnabled(ScriptingStringPtr name) { return GetDefaultPassContext().keywords.IsEnabled(GlobalKeywordIndex(name)) ? 1 : 0; }
void Shader_EnableKeyword(ScriptingStringPtr name) { GetDefaultPassContext().keywords.Enable(GlobalKeywordIndex(name)); }
void Shader_DisableKeyword(ScriptingStringPtr name) { GetDefaultPassContext().keywords.Disable(GlobalKeywordIndex(name)); }

// The calls from here on work on static state of Shader, so they take no receiver and apply to no
// single shader.
int32_t Shader_get_globalMaximumLOD() { return Shader::GetGlobalMaximumLOD(); }
void Shader_set_globalMaximumLOD(int32_t lod) { Shader::SetGlobalMaximumLOD(lod); }
ScriptingStringPtr Shader_get_globalRenderPipeline() { return CreateScriptingStringFromEngineString(Shader::GetGlobalRenderPipeline()); }

void Shader_set_globalRenderPipeline(ScriptingStringPtr name)
{
    ScriptingStringArgumentText text(name);
    Shader::SetGlobalRenderPipeline(core::string(text.c_str()));
}

// Adjacent string literals join, so SHADER_CALL("Find", Shader_Find) gives the name
// "TovanEngine.Shader::Find". The cast drops the function's signature: the compiler cannot compare
// it with the managed declaration, so a changed parameter or return type must be changed on both
// sides.
#define SHADER_CALL(name, function) {"TovanEngine.Shader::" name, reinterpret_cast<const void*>(function)}
// The pair of nulls must stay last, as it marks the end of the table; new calls go above it.
const InternalCallEntry kShaderCalls[] = {
    SHADER_CALL("Find", Shader_Find),
    SHADER_CALL("FindBuiltin", Shader_FindBuiltin),
    SHADER_CALL("get_isSupported", Shader_get_isSupported),
    SHADER_CALL("get_maximumLOD", Shader_get_maximumLOD),
    SHADER_CALL("set_maximumLOD", Shader_set_maximumLOD),
    SHADER_CALL("get_renderQueue", Shader_get_renderQueue),
    SHADER_CALL("get_disableBatching", Shader_get_disableBatching),
    SHADER_CALL("PropertyToID", Shader_PropertyToID),
    SHADER_CALL("TagToID", Shader_TagToID),
    SHADER_CALL("IDToTag", Shader_IDToTag),
    SHADER_CALL("IsKeywordEnabled", Shader_IsKeywordEnabled),
    SHADER_CALL("EnableKeyword", Shader_EnableKeyword),
    SHADER_CALL("DisableKeyword", Shader_DisableKeyword),
    SHADER_CALL("get_globalMaximumLOD", Shader_get_globalMaximumLOD),
    SHADER_CALL("set_globalMaximumLOD", Shader_set_globalMaximumLOD),
    SHADER_CALL("get_globalRenderPipeline", Shader_get_globalRenderPipeline),
    SHADER_CALL("set_globalRenderPipeline", Shader_set_globalRenderPipeline),
    {nullptr, nullptr},
};
#undef SHADER_CALL
}

void RegisterShaderBindings()
{
    // The table has static storage, so its names and function pointers stay valid after this
    // returns.
    RegisterInternalCallBlock(kShaderCalls);
}
