#include "Runtime/Scene/LoadingServices.h"

SceneLoadingServices& GetSceneLoadingServices()
{
    static SceneLoadingServices s_Services;
    return s_Services;
}
