/*
 * Fills the slots of the manager context from a settings file in two passes, then loads the assets
 * those managers need. Each stored object gets its instance id from the persistent manager, is
 * dereferenced, and must pass a class check before it enters its slot. The first pass walks a
 * fixed list and stops at the first failure; the second walks the slots a mask picks and goes on
 * past failures. The persistent manager must have been created before either pass runs.
 */
#include "Runtime/Serialization/GlobalGameManagerLoading.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"

namespace
{
// The managers the player needs before its graphics device exists.
const int32_t kFirstPassSlots[] = {
    kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kGraphicsSettingsSlot, kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot,
};

// Getting the id only registers the path and the pair, without opening the file. A missing file or
// object therefore shows only in the dereference, whose null result the callers check.
Object* LoadObjectOfFile(const char* path, int64_t localIdentifier)
{
    InstanceID id = GetPersistentManager().GetInstanceIDFromPathAndLocalID(path, localIdentifier);
    return DereferenceInstanceID(id);
}

// The slot's manager from the file, or null; an object of another class never enters a slot,
// since the typed accessors of the managers cast without checking.
Object* LoadManagerOfSlot(const char* path, int32_t slot, const RTTI* type)
{
    // Local identifier 0 means "no object" in stored references, so slot 0 is stored under 1 and
    // slot 5 under 6.
    Object* manager = LoadObjectOfFile(path, slot + 1);
    return manager != nullptr && manager->IsDerivedFrom(type) ? manager : nullptr;
}
}

core::string LoadGlobalGameManagers(const char* path)
{
    const ManagerContext& context = GetManagerContext();
    for (int32_t slot : kFirstPassSlots)
    {
        const RTTI* type = context.managerTypes[slot];
        // A class that is not part of the program counts as a failure here, while the second pass
        // skips such a slot.
        Object* manager = type != nullptr ? LoadManagerOfSlot(path, slot, type) : nullptr;
        // Set before the check, so a failing slot is emptied instead of keeping what it held.
        SetManagerInContext(slot, manager);
        if (manager == nullptr)
            return FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.",
                                type != nullptr ? type->className : GetManagerContextSlotClassName(slot), slot);
    }
    return core::string(kMemString);
}

core::string LoadGlobalGameManagersAndAssets(const char* path, const char* assetsPath, uint32_t slotMask)
{
    const ManagerContext& context = GetManagerContext();
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const RTTI* type = context.managerTypes[slot];
        // Mask 0x5 picks slots 0 and 2. The shift needs every slot number to stay below 32. A
        // skipped slot keeps its present manager.
        if ((slotMask & (1u << slot)) == 0 || type == nullptr)
            continue;
        // Loaded apart from the class check so that an object of the wrong class can be reported;
        // a missing one just empties the slot.
        Object* found = LoadObjectOfFile(path, slot + 1);
        Object* manager = found != nullptr && found->IsDerivedFrom(type) ? found : nullptr;
        if (found != nullptr && manager == nullptr)
            ErrorStringObjectFormat(found->GetInstanceID(), "The global manager stored for %s in '%s' is a %s; it is not used.",
                                    type->className, path, found->GetType()->className);
        SetManagerInContext(slot, manager);
    }

    // The preload data must be the object with local identifier 1 of the assets file. This part
    // runs whatever the mask holds.
    Object* preload = LoadObjectOfFile(assetsPath, 1);
    if (preload == nullptr || !preload->Is<PreloadData>())
        return core::string("PreloadData is missing. It should always be there.");

    dynamic_array<InstanceID> assets(kMemTempAlloc);
    static_cast<PreloadData*>(preload)->GetAssetInstanceIDs(assets);
    LoadProgress progress;
    GetPersistentManager().LoadObjectsThreaded(assets.data(), int32_t(assets.size()), progress, true);
    if (GetPersistentManager().LoadFileCompletely(assetsPath) != LoadFileResult::kLoaded)
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string(kMemString);
}
