#pragma once
// Terrain data assets with game objects as users that record the change flags they receive.
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Objects/Component.h"

namespace terraindatatest
{
// Records (its game object's id, flags) for every "OnTerrainChanged" it receives.
class TerrainChangeRecorder : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TerrainChangeRecorder, Component)
public:
    using Super::Super;
    static void InitializeClass();
};
std::vector<std::pair<int32_t, uint32_t>>& ReceivedTerrainChanges();

// An active game object with a recorder, added as a user of the data.
GameObject* NewUser(TerrainData& data);
void DestroyUser(GameObject* user);

class TerrainDataTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    TerrainData* data = nullptr;
    std::vector<GameObject*> users;
};
} // namespace terraindatatest
