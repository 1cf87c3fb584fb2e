#include "Runtime/Scene/LoadingServices.h"

SceneLoadingServices& GetSceneLoadingServices()
{
    static SceneLoadingServices s_Services;
    return s_Services;
}

bool IsAssetBundleStream(const core::string& path)
{
    SceneLoadingServices& services = GetSceneLoadingServices();
    return services.isAssetBundleStream != nullptr && services.isAssetBundleStream(path.c_str());
}
