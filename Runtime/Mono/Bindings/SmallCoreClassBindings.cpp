// The small static script classes of the core: content hashes, layers and sorting layers, text
// assets, and the classes that have no work to do in the player (crash reports, the editor
// connection, undo, driven properties, the event queue).
#include <cstring>
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TextAsset.h"

namespace
{
// ---- Hash128 ----------------------------------------------------------------------------------
ScriptingStringPtr Hash128_Internal_Hash128ToString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    return CreateScriptingStringFromEngineString(Hash128WordsToString(w0, w1, w2, w3));
}

void Hash128_INTERNAL_CALL_Parse(ScriptingStringPtr text, Hash128* out)
{
    // A null text becomes an empty one of size 0, so the parser still gets a valid pointer and
    // *out is written either way.
    ScriptingStringArgumentText hex(text);
    *out = HexToHash128(hex.c_str(), hex.size());
}

// ---- LayerMask and SortingLayer ---------------------------------------------------------------
// The tag manager is loaded with the global managers; before that every name reads as unknown.
ScriptingStringPtr LayerMask_LayerToName(int32_t layer)
{
    TagManager* tags = GetTagManager();
    // A negative layer wraps in the cast, -1 becoming 4294967295, so LayerToName sees a very large
    // index and not a negative one.
    return CreateScriptingStringFromEngineString(tags != nullptr ? tags->LayerToName(uint32_t(layer)) : core::string());
}

int32_t LayerMask_NameToLayer(ScriptingStringPtr name)
{
    TagManager* tags = GetTagManager();
    // The answer is -1 because 0 would read as a real layer index.
    if (tags == nullptr)
        return -1;
    ScriptingStringArgumentText text(name);
    return tags->NameToLayer(core::string(text.c_str(), text.size()));
}

ScriptingArrayPtr SortingLayer_GetSortingLayerIDsInternal()
{
    TagManager* tags = GetTagManager();
    // The zero count also protects the loop below: without a tag manager the array is empty and
    // tags is not dereferenced.
    int32_t count = tags != nullptr ? tags->GetSortingLayerCount() : 0;
    ScriptingArrayPtr ids = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonInt32), sizeof(int32_t), count);
    // Ids are unsigned in the engine and int in the script, with the same 32 bits: 0xFFFFFFFF
    // reads there as -1, and the uint32_t casts in the functions that take an id turn it back.
    for (int32_t i = 0; i < count; ++i)
        *static_cast<uint32_t*>(GetScriptingArrayElementPtr(ids, i, sizeof(uint32_t))) = tags->GetSortingLayerUniqueID(i);
    return ids;
}

ScriptingStringPtr SortingLayer_IDToName(int32_t id)
{
    TagManager* tags = GetTagManager();
    // Id 0 has a name even without the tag manager, in line with SortingLayer_IsValid, which
    // accepts 0 in that state too.
    if (tags == nullptr)
        return CreateScriptingString(id == 0 ? "Default" : "<unknown layer>");
    return CreateScriptingStringFromEngineString(tags->GetSortingLayerNameFromUniqueID(uint32_t(id)));
}

int32_t SortingLayer_NameToID(ScriptingStringPtr name)
{
    TagManager* tags = GetTagManager();
    // 0 is the id of "Default" in SortingLayer_IDToName, so before the tag manager exists a name
    // resolves to that layer.
    if (tags == nullptr)
        return 0;
    ScriptingStringArgumentText text(name);
    return int32_t(tags->GetSortingLayerUniqueIDFromName(core::string(text.c_str(), text.size())));
}

uint8_t SortingLayer_IsValid(int32_t id)
{
    TagManager* tags = GetTagManager();
    // The test for 0 comes first, so that id is valid with no tag manager, while the others are
    // then invalid.
    return (id == 0 || (tags != nullptr && tags->IsSortingLayerUniqueIDValid(uint32_t(id)))) ? 1 : 0;
}

int32_t SortingLayer_GetLayerValueFromID(int32_t id)
{
    TagManager* tags = GetTagManager();
    // Falls back to 0 without the tag manager, as SortingLayer_GetLayerValueFromName does, so both
    // lookups agree in that state.
    return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(id)) : 0;
}

int32_t SortingLayer_GetLayerValueFromName(ScriptingStringPtr name)
{
    TagManager* tags = GetTagManager();
    if (tags == nullptr)
        return 0;
    // Built after the null check, so no name is converted when there is nothing to look it up in.
    ScriptingStringArgumentText text(name);
    return tags->GetSortingLayerValueFromName(core::string(text.c_str(), text.size()));
}

// ---- TextAsset --------------------------------------------------------------------------------
TextAsset& TextAssetReceiver(ScriptingObjectPtr self)
{
    TextAsset* asset = ObjectAs<TextAsset>(GetEngineObjectFromScriptingObject(self));
    // The raise has to leave the function, since the next statement dereferences asset; callers
    // get a reference they need not check.
    if (asset == nullptr)
        RaiseNullException();
    return *asset;
}

// "new TextAsset()": the engine object is made for the managed object the script constructed.
void TextAsset_Internal_CreateTextAsset(ScriptingObjectPtr self)
{
    TextAsset* asset = NewObject<TextAsset>(kMemBaseObject);
    asset->Reset();
    // The managed object is tied to the asset before AwakeFromLoad, so whatever the awake step
    // runs already finds the two connected.
    if (self != nullptr)
        CreateScriptingWrapperLocked(self, asset);
    asset->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

ScriptingArrayPtr TextAsset_get_bytes(ScriptingObjectPtr self)
{
    // A reference to the asset's own string: the bytes are copied once, straight into the managed
    // array.
    const core::string& data = TextAssetReceiver(self).GetScript();
    ScriptingArrayPtr bytes = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonByte), 1, int32_t(data.size()));
    // An empty array has no element 0 whose address could be taken.
    if (!data.empty())
        std::memcpy(GetScriptingArrayElementPtr(bytes, 0, 1), data.data(), data.size());
    return bytes;
}

// The text ends at the first zero byte, as a C text would.
ScriptingStringPtr TextAsset_get_text(ScriptingObjectPtr self)
{
    const core::string& data = TextAssetReceiver(self).GetScript();
    // For the five bytes "ab", zero, "cd" this gives a text of length 2, while TextAsset_get_bytes
    // returns all five from the same data.
    return CreateScriptingStringWithLength(data.data(), int32_t(std::strlen(data.c_str())));
}

// ---- Classes without work in the player -------------------------------------------------------
void DoesNothing() {}
// Declares no parameters although RemoveReport is registered with it too: arguments passed by the
// caller are simply not read.
uint8_t AnswersFalse() { return 0; }

ScriptingStringPtr CrashReport_GetReportData(ScriptingStringPtr, int64_t* timestamp)
{
    *timestamp = 0;
    return nullptr;
}

ScriptingArrayPtr CrashReport_GetReports()
{
    // An empty array instead of null lets a script loop over the result without a check.
    return CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), sizeof(void*), 0);
}

// Written explicitly, because out is the caller's variable and would otherwise keep its old
// content.
void TovanEventQueueSystem_INTERNAL_CALL_GetGlobalEventQueue(void** out) { *out = nullptr; }

// Joins adjacent literals, so name must be a string literal: "Hash128::INTERNAL_CALL_Parse"
// becomes "TovanEngine.Hash128::INTERNAL_CALL_Parse".
#define CALL(name, function) { "TovanEngine." name, reinterpret_cast<const void*>(function) }
// The cast to const void* drops each function's signature, so the compiler can't notice a mismatch
// with the managed declaration: change both together. New rows go before the null row that closes
// the table.
const InternalCallEntry kSmallCoreClassCalls[] = {
    CALL("Hash128::Internal_Hash128ToString", Hash128_Internal_Hash128ToString),
    CALL("Hash128::INTERNAL_CALL_Parse", Hash128_INTERNAL_CALL_Parse),
    CALL("LayerMask::LayerToName", LayerMask_LayerToName),
    CALL("LayerMask::NameToLayer", LayerMask_NameToLayer),
    CALL("SortingLayer::GetSortingLayerIDsInternal", SortingLayer_GetSortingLayerIDsInternal),
    CALL("SortingLayer::IDToName", SortingLayer_IDToName),
    CALL("SortingLayer::NameToID", SortingLayer_NameToID),
    CALL("SortingLayer::IsValid", SortingLayer_IsValid),
    CALL("SortingLayer::GetLayerValueFromID", SortingLayer_GetLayerValueFromID),
    CALL("SortingLayer::GetLayerValueFromName", SortingLayer_GetLayerValueFromName),
    CALL("TextAsset::Internal_CreateTextAsset", TextAsset_Internal_CreateTextAsset),
    CALL("TextAsset::get_bytes", TextAsset_get_bytes),
    CALL("TextAsset::get_text", TextAsset_get_text),
    CALL("PlayerConnectionInternal::IsConnected", AnswersFalse),
    CALL("PlayerConnectionInternal::Initialize", DoesNothing),
    CALL("PlayerConnectionInternal::RegisterInternal", DoesNothing),
    CALL("PlayerConnectionInternal::UnregisterInternal", DoesNothing),
    CALL("PlayerConnectionInternal::SendMessage", DoesNothing),
    CALL("PlayerConnectionInternal::DisconnectAll", DoesNothing),
    CALL("RuntimeUndo::SetTransformParent", DoesNothing),
    CALL("RuntimeUndo::RecordObject", DoesNothing),
    CALL("RuntimeUndo::RecordObjects", DoesNothing),
    CALL("DrivenPropertyManager::RegisterPropertyInternal", DoesNothing),
    CALL("DrivenPropertyManager::UnregisterPropertyInternal", DoesNothing),
    CALL("DrivenPropertyManager::UnregisterPropertiesInternal", DoesNothing),
    CALL("TovanEventQueueSystem::INTERNAL_CALL_GetGlobalEventQueue", TovanEventQueueSystem_INTERNAL_CALL_GetGlobalEventQueue),
    { nullptr, nullptr },
};

// A table of its own, so that RegisterCrashReportBindings can register these calls independently
// of the block above.
const InternalCallEntry kCrashReportCalls[] = {
    CALL("CrashReport::GetReportData", CrashReport_GetReportData),
    CALL("CrashReport::RemoveReport", AnswersFalse),
    CALL("CrashReport::GetReports", CrashReport_GetReports),
    { nullptr, nullptr },
};
#undef CALL
}

void RegisterSmallCoreClassBindings()
{
    RegisterInternalCallBlock(kSmallCoreClassCalls);
}

void RegisterCrashReportBindings()
{
    RegisterInternalCallBlock(kCrashReportCalls);
}
