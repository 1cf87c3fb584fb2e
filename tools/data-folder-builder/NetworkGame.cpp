/*
 * Builds the networking content of a test game in two separate steps, one for the global managers'
 * file and one for a level. The first looks up the two managers the file already holds, adds a
 * parent and a child object with network views and a script, and then registers the parent with
 * both managers. The second walks the level's network views with a running counter. In both steps
 * a view ends up observing the Transform of its own game object.
 */
#include "tools/data-folder-builder/NetworkGame.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Resources/ResourceManager.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace databuilder
{
namespace
{
// The prefab's asset id: any fixed value, the same in every game written.
const GUID kNetworkPairAsset(0x6e657477u, 0x6f726b70u, 0x72656661u, 0x62000001u);

void ObserveOwnTransform(GameObject& go)
{
    if (NetworkView* view = go.QueryComponent<NetworkView>())
        view->SetObserved(go.QueryTransform());
}
} // namespace

bool StoreNetworkPrefab(FileUnderConstruction& managers, const std::string& scriptClass)
{
    // Both lookups come before the first Add, so a file without these managers is refused with no
    // object added to it.
    NetworkManager* network = static_cast<NetworkManager*>(managers.Find(NetworkManager::GetTypeStatic()));
    ResourceManager* resources = static_cast<ResourceManager*>(managers.Find(ResourceManager::GetTypeStatic()));
    if (network == nullptr || resources == nullptr)
    {
        ErrorString("The data-folder builder found no network or resource manager among the global managers");
        return false;
    }
    MonoScript* script = managers.Add<MonoScript>();
    GameObject* root = AddGameObject(managers, "NetworkPair", nullptr, {"NetworkView"});
    if (script == nullptr || root == nullptr)
        return false;
    // The child hangs from the root's Transform, which is why the root is checked for null first.
    // Only the root is registered below; the child belongs to the prefab through this link.
    GameObject* child = AddGameObject(managers, "NetworkPairChild", root->QueryTransform(), {"NetworkView"});
    MonoBehaviour* behaviour = managers.Add<MonoBehaviour>();
    if (child == nullptr || behaviour == nullptr)
        return false;
    script->SetName(scriptClass.c_str());
    script->Init(core::string(), core::string(scriptClass.c_str()), core::string(), core::string("Assembly-CSharp.dll"), false);
    root->AppendComponentBare(behaviour);
    behaviour->BindScriptBeforeRead(script->GetInstanceID(), script);
    // Stored active, so that the clones made of it are active and their scripts run.
    MarkStoredActive(*root);
    MarkStoredActive(*child);
    ObserveOwnTransform(*root);
    ObserveOwnTransform(*child);
    network->SetPrefabAsset(kNetworkPairAsset, *root);
    resources->AddResource(core::string("network/pair"), PPtr<Object>(root));
    // As a game's table lists them: the script is read before the behaviour that names it.
    dynamic_array<PPtr<Object>> dependencies(kMemTempAlloc);
    dependencies.push_back(PPtr<Object>(script));
    resources->AddDependencies(PPtr<Object>(root), dependencies);
    return true;
}

bool NumberSceneNetworkViews(FileUnderConstruction& level)
{
    // The counter is local, so each call starts again at 1: three views get 1, 2 and 3, and a
    // second level numbered by another call also begins at 1.
    uint32_t next = 1;
    for (Object* object : level.FindAll(NetworkView::GetTypeStatic()))
    {
        NetworkView& view = *static_cast<NetworkView*>(object);
        view.SetViewID(NetworkViewID::MakeSceneViewID(next++));
        // A view without a game object still uses up an id, but what it observes is left as it
        // was.
        if (GameObject* go = view.GetGameObjectPtr())
            view.SetObserved(go->QueryTransform());
    }
    return true;
}
}
