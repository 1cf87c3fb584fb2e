#include "Runtime/Unloading/AssetBundlesInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

AssetBundlesInterface& GetAssetBundles()
{
    static AssetBundlesInterface s_NoBundles;
    AssetBundlesInterface* module = GetAssetBundlesInterface();
    return module != nullptr ? *module : s_NoBundles;
}
