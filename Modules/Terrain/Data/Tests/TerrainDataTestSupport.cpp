/*
 * Sets up terrain data for the tests and records the change messages its users receive. A user is
 * an active game object with a recorder component; when the data notifies it, the message callback
 * appends the object's id and the flags to one list. That list is shared by the whole process, so
 * the fixture clears it before and after each test.
 */
#include "Modules/Terrain/Data/Tests/TerrainDataTestSupport.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace terraindatatest
{
namespace
{
// The cast relies on the callback being registered for the recorder type alone, which is a
// Component.
void RecordChange(Object* receiver, int32_t, MessageData& data)
{
    Component* component = static_cast<Component*>(receiver);
    ReceivedTerrainChanges().emplace_back(component->GetGameObjectPtr()->GetInstanceID(), uint32_t(data.intValue));
}
}

// Runs as the class's initialize callback, named in the class registration at the end.
void TerrainChangeRecorder::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnTerrainChanged, &RecordChange, nullptr);
}

std::vector<std::pair<int32_t, uint32_t>>& ReceivedTerrainChanges()
{
    static std::vector<std::pair<int32_t, uint32_t>> changes;
    return changes;
}

GameObject* NewUser(TerrainData& data)
{
    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<TerrainChangeRecorder>());
    go->Activate();
    data.AddUser(go);
    return go;
}

void DestroyUser(GameObject* user)
{
    DestroySingleObject(user);
}

void TerrainDataTest::SetUp()
{
    terraintest::EnsureObjectModel();
    // Detail prototypes pack their textures into an atlas bounded by the device's texture size.
    CreateGraphicsCapsInstance();
    ReceivedTerrainChanges().clear();
    data = NewObject<TerrainData>();
}

void TerrainDataTest::TearDown()
{
    // Users go before the data they were added to.
    for (GameObject* user : users)
        DestroyUser(user);
    // Null when a test has already destroyed the asset itself.
    if (data != nullptr)
        DestroySingleObject(data);
    ReceivedTerrainChanges().clear();
}

IMPLEMENT_OBJECT_CLASS(TerrainChangeRecorder, {.persistentTypeID = kFirstTestPersistentTypeID + 25200,
                                               .callbacks = {.initialize = TerrainChangeRecorder::InitializeClass}})
} // namespace terraindatatest
