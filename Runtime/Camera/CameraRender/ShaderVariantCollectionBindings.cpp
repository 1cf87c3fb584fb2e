// Script calls of ShaderVariantCollection: creation by the managed constructor, variant edits and
// queries by shader, pass type and keyword names, counts and warm-up; and Shader.WarmupAllShaders.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderVariantCollection.h"
#include "Runtime/ShaderRuntime/ShaderWarmup.h"

namespace
{
// The receiver; a collection destroyed behind its managed object raises as a null one does.
ShaderVariantCollection& CollectionReceiver(ScriptingObjectPtr self)
{
    Object* object = self != nullptr ? GetEngineObjectFromScriptingObject(self) : nullptr;
    if (object == nullptr || !object->Is<ShaderVariantCollection>())
        RaiseNullException();
    return static_cast<ShaderVariantCollection&>(*object);
}

// The native shader of a managed one; null for a null or destroyed shader (the calls answer false).
const Shader* CollectionShaderArgument(ScriptingObjectPtr shader)
{
    Object* object = shader != nullptr ? GetEngineObjectFromScriptingObject(shader) : nullptr;
    return object != nullptr && object->Is<Shader>() ? static_cast<const Shader*>(object) : nullptr;
}

// The set is built before the shader and pass type are checked, so the names of a call that then
// fails are registered all the same.
ShaderKeywordSet CollectionKeywords(ScriptingArrayPtr names)
{
    ShaderKeywordSet set;
    const int32_t count = names != nullptr ? GetScriptingArrayLength(names) : 0;
    dynamic_array<core::string> texts(kMemTempAlloc);
    texts.reserve(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingStringPtr element = GetScriptingArrayStringElement(names, i);
        if (element == nullptr)
            continue;
        ScriptingStringArgumentText text(element);
        texts.push_back(core::string(text.c_str()));
    }
    dynamic_array<const char*> pointers(kMemTempAlloc);
    pointers.reserve(texts.size());
    for (const core::string& text : texts)
        pointers.push_back(text.c_str());
    KeywordSetFromNames(pointers.data(), pointers.size(), set);
    return set;
}

// "new ShaderVariantCollection()": the engine object is made for the managed object constructed.
void ShaderVariantCollection_Internal_Create(ScriptingObjectPtr self)
{
    ShaderVariantCollection* collection = NewObject<ShaderVariantCollection>(kMemBaseObject);
    collection->Reset();
    if (self != nullptr)
        CreateScriptingWrapperLocked(self, collection);
    collection->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

void ShaderVariantCollection_Clear(ScriptingObjectPtr self) { CollectionReceiver(self).Clear(); }
int32_t ShaderVariantCollection_get_shaderCount(ScriptingObjectPtr self) { return CollectionReceiver(self).GetShaderCount(); }
int32_t ShaderVariantCollection_get_variantCount(ScriptingObjectPtr self) { return CollectionReceiver(self).GetVariantCount(); }
uint8_t ShaderVariantCollection_get_isWarmedUp(ScriptingObjectPtr self) { return CollectionReceiver(self).IsWarmedUp() ? 1 : 0; }
void ShaderVariantCollection_WarmUp(ScriptingObjectPtr self) { WarmUpVariantCollection(CollectionReceiver(self)); }

uint8_t ShaderVariantCollection_AddInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType, ScriptingArrayPtr keywords)
{
    ShaderVariantCollection& collection = CollectionReceiver(self);
    const ShaderKeywordSet set = CollectionKeywords(keywords);
    return collection.AddVariant(CollectionShaderArgument(shader), passType, set) ? 1 : 0;
}

uint8_t ShaderVariantCollection_RemoveInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType, ScriptingArrayPtr keywords)
{
    ShaderVariantCollection& collection = CollectionReceiver(self);
    const ShaderKeywordSet set = CollectionKeywords(keywords);
    return collection.RemoveVariant(CollectionShaderArgument(shader), passType, set) ? 1 : 0;
}

uint8_t ShaderVariantCollection_ContainsInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType, ScriptingArrayPtr keywords)
{
    ShaderVariantCollection& collection = CollectionReceiver(self);
    const ShaderKeywordSet set = CollectionKeywords(keywords);
    return collection.ContainsVariant(CollectionShaderArgument(shader), passType, set) ? 1 : 0;
}

// The managed variant's constructor check: nothing to check natively.
void ShaderVariant_Internal_CheckVariant(ScriptingObjectPtr, int32_t, ScriptingArrayPtr) {}

void Shader_WarmupAllShaders() { WarmupAllShaders(); }

#define COLLECTION_CALL(name) {"TovanEngine.ShaderVariantCollection::" #name, reinterpret_cast<const void*>(ShaderVariantCollection_##name)}
const InternalCallEntry kShaderVariantCollectionCalls[] = {
    COLLECTION_CALL(Internal_Create),
    COLLECTION_CALL(Clear),
    COLLECTION_CALL(get_shaderCount),
    COLLECTION_CALL(get_variantCount),
    COLLECTION_CALL(AddInternal),
    COLLECTION_CALL(RemoveInternal),
    COLLECTION_CALL(ContainsInternal),
    COLLECTION_CALL(get_isWarmedUp),
    COLLECTION_CALL(WarmUp),
    {"TovanEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant", reinterpret_cast<const void*>(ShaderVariant_Internal_CheckVariant)},
    {"TovanEngine.Shader::WarmupAllShaders", reinterpret_cast<const void*>(Shader_WarmupAllShaders)},
    {nullptr, nullptr},
};
#undef COLLECTION_CALL
}

void RegisterShaderVariantCollectionBindings()
{
    RegisterInternalCallBlock(kShaderVariantCollectionCalls);
}
