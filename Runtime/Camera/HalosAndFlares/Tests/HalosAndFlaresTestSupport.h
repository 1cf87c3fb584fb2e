#pragma once
// What the halo and flare tests share: the camera fixture's recording device and screen, graphics
// settings whose halo and flare shaders are made here, the default pass context, a job system of
// two workers, the halo manager and a fresh flare registry.
#include <string>
#include <vector>
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Transfer/InstanceID.h"

class GraphicsSettings;
class Material;
struct ShaderPassContext;
class ScriptMapper;
class Shader;
class Texture2D;

namespace haloflaretest
{
class HalosAndFlaresTest : public cameratest::CameraTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A loaded shader with the given number of passes.
    Shader* NewShader(const std::string& name, int passCount);
    // A 2D texture of the size, destroyed after the test.
    Texture2D* NewTexture(int width, int height);
    // A game object with a Transform at the position, holding a new component of the type.
    template<class T>
    T* NewComponentAt(const Vector3f& position, bool activate = true);
    GameObject* NewGameObjectAt(const Vector3f& position);
    // The camera becomes the render manager's current one.
    void MakeCurrent(Camera* camera);

    GraphicsSettings* graphicsSettings = nullptr;
    std::vector<InstanceID> owned;
};

// The test shaders have no programs: this pass answers position, colour and one texture
// coordinate.
int32_t ApplyTestPass(Material& material, int32_t subShader, ShaderPassContext& context);

uint32_t ColorAt(const std::vector<uint8_t>& vertices, size_t vertex);
Vector3f PositionAt(const std::vector<uint8_t>& vertices, size_t vertex);
void UVAt(const std::vector<uint8_t>& vertices, size_t vertex, float& u, float& v);
}

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

template<class T>
T* haloflaretest::HalosAndFlaresTest::NewComponentAt(const Vector3f& position, bool activate)
{
    GameObject* go = NewGameObjectAt(position);
    T* component = NewObject<T>();
    component->Reset();
    go->AppendComponent(component);
    if (activate)
        go->Activate();
    return component;
}
