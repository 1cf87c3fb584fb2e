/*
 * Appends two fixed inputs to the cluster input manager already stored in a global managers file,
 * and fails with an error when the file has none.
 */
#include "tools/data-folder-builder/ClusterInputSettings.h"
#include "Modules/ClusterInput/ClusterInputManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace databuilder
{
bool StoreClusterInputs(FileUnderConstruction& managers)
{
    ClusterInputManager* inputs = static_cast<ClusterInputManager*>(managers.Find(ClusterInputManager::GetTypeStatic()));
    if (inputs == nullptr)
    {
        ErrorString("The data-folder builder found no cluster input manager among the global managers");
        return false;
    }
    // The inputs are added to what the manager holds, so a second call would store both again.
    inputs->GetInputs().push_back(ClusterInput(core::string("StoredAxis"), core::string("Joystick"), core::string(), 5, int32_t(ClusterInputType::Axis)));
    inputs->GetInputs().push_back(ClusterInput(core::string("StoredCustom"), core::string(), core::string(), 0, int32_t(ClusterInputType::Custom)));
    return true;
}
}
