/*
 * Puts two terrains, a camera and a light into a level. For each terrain the height data is
 * created first and the object second, because the component refers to its data by instance ID.
 * Both terrains get the same height profile, which varies along z only, so their touching edges
 * have equal heights. A failed step skips the ones after it, and AddTerrainScene logs one error
 * for all of them.
 */
#include "tools/data-folder-builder/TerrainScene.h"

#include <cmath>
#include "Modules/Terrain/Component/Terrain.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace databuilder
{
namespace
{
// 65 samples enclose 64 cells, so over a side of 64 units the samples are one unit apart and a
// row's index equals its z position. Row 32 is thus the middle of the terrain.
const int32_t kResolution = 65;
const float kSide = 64.0f;
const float kHeight = 16.0f;
const int32_t kRidgeRow = 32;
const int32_t kRidgeHalfWidth = 4;

// Straight down: +z turned a quarter about x.
Quaternionf LookingDown()
{
    // The angle is in radians. The turn takes the forward direction (0, 0, 1) to (0, -1, 0), which
    // serves for both the camera and the light.
    return EulerToQuaternion(Vector3f(float(M_PI) / 2.0f, 0.0f, 0.0f), kOrderZXY);
}

TerrainData* AddRidgeData(FileUnderConstruction& level, const char* name)
{
    TerrainData* data = level.Add<TerrainData>();
    if (data == nullptr)
        return nullptr;
    data->SetName(name);
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(kResolution);
    heightmap.SetSize(Vector3f(kSide, kHeight, kSide));
    std::vector<float> heights(size_t(kResolution) * kResolution, 0.0f);
    for (int32_t z = 0; z < kResolution; ++z)
    {
        const int32_t distance = std::abs(z - kRidgeRow);
        // Heights are fractions of the terrain's 16 units. Row 32 has distance 0 and gets 0.5, or
        // 8 units; row 30 has distance 2 and gets 0.25, or 4 units; row 28 has distance 4 and is
        // flat. The casts keep the division from being done in integers.
        const float height = distance < kRidgeHalfWidth ? 0.5f * float(kRidgeHalfWidth - distance) / float(kRidgeHalfWidth) : 0.0f;
        for (int32_t x = 0; x < kResolution; ++x)
            heights[size_t(z) * kResolution + size_t(x)] = height;
    }
    // Value z × width + x is sample (x, z).
    if (!heightmap.SetHeights(0, 0, kResolution, kResolution, heights.data(), heights.size(), false))
        return nullptr;
    return data;
}

bool AddTerrainObject(FileUnderConstruction& level, const char* name, const char* dataName, float x)
{
    TerrainData* data = AddRidgeData(level, dataName);
    // No object is added when its height data could not be made.
    GameObject* go = data != nullptr ? AddGameObject(level, name, nullptr, {"Terrain"}) : nullptr;
    if (go == nullptr)
        return false;
    MarkStoredActive(*go);
    go->QueryComponent<Transform>()->SetPositionWithoutNotification(Vector3f(x, 0.0f, 0.0f));
    // The component was requested by name when the object was created, so it is used without a
    // null test.
    Terrain* terrain = go->QueryComponent<Terrain>();
    terrain->SetTerrainData(data->GetInstanceID());
    // The legacy diffuse splat map, lit by the one light and the flat ambient only.
    terrain->SetMaterialType(kTerrainMaterialDiffuse);
    return true;
}

bool AddCameraAndLight(FileUnderConstruction& level)
{
    GameObject* cameraObject = AddGameObject(level, "TerrainCamera", nullptr, {"Camera"});
    GameObject* lightObject = AddGameObject(level, "TerrainLight", nullptr, {"Light"});
    if (cameraObject == nullptr || lightObject == nullptr)
        return false;
    MarkStoredActive(*cameraObject);
    MarkStoredActive(*lightObject);
    cameraObject->QueryComponent<Transform>()->SetPositionAndRotationWithoutNotification(Vector3f(kSide, 100.0f, kSide / 2.0f), LookingDown());
    Camera* camera = cameraObject->QueryComponent<Camera>();
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(1, 1, 1, 1));
    // From 100 units up, a 60 degree vertical view reaches 100 * tan(30) = 57.7 units either side
    // of z = 32 on the ground, so the full depth from 0 to 64 is visible. Seeing all 128 units of
    // width needs an aspect ratio of at least 64 / 57.7, about 1.11.
    camera->SetFov(60.0f);
    camera->SetNear(1.0f);
    camera->SetFar(500.0f);
    camera->SetAllowHDR(false);
    camera->SetAllowMSAA(false);
    // Only the rotation is set, since a directional light shines the same way from any position.
    lightObject->QueryComponent<Transform>()->SetRotationWithoutNotification(LookingDown());
    Light* light = lightObject->QueryComponent<Light>();
    light->SetType(kLightDirectional);
    light->SetColor(ColorRGBAf(1, 1, 1, 1));
    light->SetIntensity(1.0f);
    return true;
}
} // namespace

bool AddTerrainScene(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    // The second terrain is moved by exactly one side length, so its first column of samples lies
    // on the last column of the first terrain.
    if (!AddTerrainObject(level, "TerrainLeft", "TerrainDataLeft", 0.0f) || !AddTerrainObject(level, "TerrainRight", "TerrainDataRight", kSide) ||
        !AddCameraAndLight(level))
    {
        ErrorString("The data-folder builder cannot write the terrain scene");
        return false;
    }
    return true;
}
}
