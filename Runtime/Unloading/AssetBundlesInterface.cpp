/*
 * Resolves the module on each call, sparing callers a null check.
 */
#include "Runtime/Unloading/AssetBundlesInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

AssetBundlesInterface& GetAssetBundles()
{
    return ModuleOrNullObject(GetAssetBundlesInterface());
}
