// Script calls of runtime navmesh building: the settings' validation report, the objects behind
// build sources and markups, collecting sources from the scene, and synchronous, asynchronous
// and cancelled updates of navmesh data. Source lists arrive as the script's List<T>, read
// through the runtime's own list layout with the count clamped to the item array.
#include <cmath>
#include <cstring>
#include "Modules/AI/Bindings/AIModuleScriptingClasses.h"
#include "Modules/AI/Bindings/NavigationBindings.h"
#include "Modules/AI/Builder/NavMeshBuildQueue.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/AsyncOperationBindings.h"

namespace Tovan
{
namespace
{
// A count of zero passes without touching the pointer, which lets an empty source list go through
// with null sources.
bool AllFinite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// The validation clamps by comparisons that NaN passes, so non-finite values are stopped here.
bool SettingsAreFinite(const NavMeshBuildSettings& settings)
{
    // Only the fields listed here are tested, so a new float in the settings needs an entry here
    // as well.
    const float values[] = {settings.agentRadius, settings.agentHeight, settings.agentSlope, settings.agentClimb,
        settings.ledgeDropHeight, settings.maxJumpAcrossDistance, settings.minRegionArea, settings.cellSize};
    return AllFinite(values, int(sizeof(values) / sizeof(values[0])));
}

// Tests all 16 matrix values and the size. Starting from size.x, the three floats are read as a
// run, so x, y and z must lie next to each other.
bool SourcesAreFinite(const NavMeshBuildSource* sources, int count)
{
    for (int i = 0; i < count; ++i)
        if (!AllFinite(sources[i].transform.m_Data, 16) || !AllFinite(&sources[i].size.x, 3))
            return false;
    return true;
}

// Id 0, an object that can't be found and an object of another class all give null. The class test
// keeps a script from receiving, say, a GameObject where it expects a Component.
ScriptingObjectPtr ObjectOfClass(int32_t instanceId, const RTTI* type)
{
    Object* object = instanceId != 0 ? DereferenceInstanceID(instanceId) : nullptr;
    return object != nullptr && object->GetType()->IsDerivedFrom(type) ? GetScriptingWrapper(object) : nullptr;
}

ScriptingObjectPtr Source_InternalGetComponent(int32_t instanceId) { return ObjectOfClass(instanceId, Component::GetTypeStatic()); }
ScriptingObjectPtr Source_InternalGetObject(int32_t instanceId) { return ObjectOfClass(instanceId, Object::GetTypeStatic()); }
ScriptingObjectPtr Markup_InternalGetRootGO(int32_t instanceId) { return ObjectOfClass(instanceId, GameObject::GetTypeStatic()); }

// Strings are references, so each one is created and stored on its own instead of being copied in
// one block as plain records are.
ScriptingArrayPtr StringArray(const dynamic_array<core::string>& messages)
{
    ScriptingArrayPtr array =
        CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), int32_t(sizeof(void*)), int32_t(messages.size()));
    for (size_t i = 0; i < messages.size(); ++i)
        StoreScriptingReference(GetScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(void*))),
            reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString(messages[i].c_str())));
    return array;
}

const char kNonFiniteSettings[] = "Navmesh build settings with a non-finite value are refused.";
const char kNonFiniteSources[] = "Navmesh build sources with a non-finite transform or size are refused.";

ScriptingArrayPtr Settings_InternalValidationReport(const NavMeshBuildSettings* settings, const AABB* bounds)
{
    dynamic_array<core::string> report(kMemTempAlloc);
    // This has to come before the validation. The refusal is both logged and returned as the only
    // line of the report, so a script that reads just the report sees it too.
    if (!SettingsAreFinite(*settings))
    {
        ErrorString(kNonFiniteSettings);
        report.push_back(kNonFiniteSettings);
        return StringArray(report);
    }
    // Only the report is wanted here, so the corrected settings are thrown away and the script's
    // own record stays as it was.
    NavMeshBuildSettings validated;
    ValidateNavMeshBuildSettings(validated, &report, *settings, *bounds);
    return StringArray(report);
}

ScriptingArrayPtr Builder_CollectSourcesInternal(int32_t includedLayerMask, const AABB* includedWorldBounds, ScriptingObjectPtr root,
    bool useBounds, int32_t geometry, int32_t defaultArea, ScriptingArrayPtr markups)
{
    CollectBuildSourcesArgs args;
    args.includedLayerMask = includedLayerMask;
    args.includedBounds = *includedWorldBounds;
    args.root = static_cast<const Transform*>(ResolveObjectArgument(root));
    args.useBounds = useBounds;
    args.geometry = geometry;
    args.defaultArea = defaultArea;
    args.markupCount = GetScriptingArrayLength(markups);
    // The markups are read in place from the script's array, so the pointer is good only for this
    // call. An empty array gives null, as it has no element 0.
    args.markups = args.markupCount > 0
        ? static_cast<const NavMeshBuildMarkup*>(GetScriptingArrayElementPtr(markups, 0, int32_t(sizeof(NavMeshBuildMarkup))))
        : nullptr;
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    (void)CollectBuildSources(args, sources);

    // Without the class no array can be made, and the script gets null. A scene without sources
    // gives an array of length zero instead.
    ScriptingClassPtr sourceClass = GetAIModuleScriptingClasses().buildSourceClass;
    if (sourceClass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(sourceClass, int32_t(sizeof(NavMeshBuildSource)), int32_t(sources.size()));
    // A raw copy of whole records, correct only while the managed struct has the native layout;
    // kRecordSizes holds its expected 92 bytes.
    if (!sources.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(NavMeshBuildSource))), sources.data(),
            sources.size() * sizeof(NavMeshBuildSource));
    return array;
}

// What both updates read of their arguments, after the null data has raised and non-finite
// input has been refused with one error.
struct UpdateArguments
{
    // Nothing here is owned: sources points straight into the item array of the script's list.
    NavMeshData* data = nullptr;
    const NavMeshBuildSource* sources = nullptr;
    int32_t count = 0;
};

bool ReadUpdateArguments(ScriptingObjectPtr data, const NavMeshBuildSettings& settings, ScriptingObjectPtr sourceList, UpdateArguments& out)
{
    // Comes first so that null data raises before the list is read or an error is logged.
    out.data = &BoundSelf<NavMeshData>(data);
    ScriptingArrayPtr items = nullptr;
    // A list that can't be read is treated like an empty one: count becomes 0, sources stays null
    // and the update still goes ahead. A list holding three items in a four-slot array gives a
    // count of 3.
    if (ReadScriptingList(sourceList, items, out.count) && out.count > 0)
        out.sources = static_cast<const NavMeshBuildSource*>(GetScriptingArrayElementPtr(items, 0, int32_t(sizeof(NavMeshBuildSource))));
    else
        out.count = 0;
    // Returning at the first problem keeps it to one error when both the settings and the sources
    // are bad.
    if (!SettingsAreFinite(settings))
    {
        ErrorString(kNonFiniteSettings);
        return false;
    }
    if (!SourcesAreFinite(out.sources, out.count))
    {
        ErrorString(kNonFiniteSources);
        return false;
    }
    return true;
}

bool Builder_UpdateNavMeshDataListInternal(ScriptingObjectPtr data, const NavMeshBuildSettings* settings, ScriptingObjectPtr sources,
    const AABB* localBounds)
{
    UpdateArguments arguments;
    // False here means the input was refused before any building began, and the data hasn't been
    // touched.
    if (!ReadUpdateArguments(data, *settings, sources, arguments))
        return false;
    return UpdateNavMeshData(*arguments.data, *settings, arguments.sources, arguments.count, *localBounds);
}

ScriptingObjectPtr Builder_UpdateNavMeshDataAsyncListInternal(ScriptingObjectPtr data, const NavMeshBuildSettings* settings,
    ScriptingObjectPtr sources, const AABB* localBounds)
{
    UpdateArguments arguments;
    if (!ReadUpdateArguments(data, *settings, sources, arguments))
        return nullptr;
    // The sources still point into the script's list at this point, and the script is free to
    // change that list once this call returns.
    NavMeshBuildOperation* operation =
        UpdateNavMeshDataAsync(*arguments.data, *settings, arguments.sources, arguments.count, *localBounds);
    // The script gets the operation as the core AsyncOperation class, or null from the check above
    // when the input was refused.
    return WrapOperationForScript(operation, kCoreAsyncOperation);
}

void Builder_Cancel(ScriptingObjectPtr data)
{
    // The build queue belongs to the manager, so without one there is nothing to cancel.
    NavMeshManager* manager = GetNavMeshManager();
    if (manager != nullptr)
        manager->GetBuildQueue().CancelForData(static_cast<const NavMeshData*>(ResolveObjectArgument(data)));
}

// The prefix stops at the namespace because the table covers several classes, so each name carries
// its own. As the cast hides the signatures, these must be matched with the script side by hand.
#define BUILD_CALL(name, function) {"TovanEngine.AI." name, reinterpret_cast<const void*>(function)}
// The null pair marks the end and must stay last; new calls go above it.
const InternalCallEntry kNavMeshBuilderCalls[] = {
    BUILD_CALL("NavMeshBuildSettings::INTERNAL_CALL_InternalValidationReport", Settings_InternalValidationReport),
    BUILD_CALL("NavMeshBuildSource::InternalGetComponent", Source_InternalGetComponent),
    BUILD_CALL("NavMeshBuildSource::InternalGetObject", Source_InternalGetObject),
    BUILD_CALL("NavMeshBuildMarkup::InternalGetRootGO", Markup_InternalGetRootGO),
    BUILD_CALL("NavMeshBuilder::INTERNAL_CALL_CollectSourcesInternal", Builder_CollectSourcesInternal),
    BUILD_CALL("NavMeshBuilder::INTERNAL_CALL_UpdateNavMeshDataListInternal", Builder_UpdateNavMeshDataListInternal),
    BUILD_CALL("NavMeshBuilder::Cancel", Builder_Cancel),
    BUILD_CALL("NavMeshBuilder::INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal", Builder_UpdateNavMeshDataAsyncListInternal),
    {nullptr, nullptr},
};
#undef BUILD_CALL
}

const InternalCallEntry* GetNavMeshBuilderInternalCalls() { return kNavMeshBuilderCalls; }
void RegisterNavMeshBuilderBindings() { RegisterInternalCallBlock(kNavMeshBuilderCalls); }
} // namespace Tovan
