#pragma once
// The physics test world with the cloth module installed, the skinned renderers' manager and a
// recording device; grid meshes, cloths on skinned renderers and frames driven through the late
// updates and the module's two player-loop slots.
#include <memory>
#include <vector>
#include "Modules/Cloth/Cloth.h"
#include "Modules/Cloth/ClothSimulation.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"

namespace meshtest
{
class MeshTest;
}

void InstallClothInterfaceForTests();
void RemoveClothInterfaceForTests();

namespace clothtests
{
struct GridOptions
{
    int side = 4;
    float spacing = 1.0f;
    // Duplicates the middle column's vertices, as a UV seam does.
    bool seam = false;
    bool normals = true;
};

class ClothWorld : public physicstests::PhysicsWorld
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A side x side grid in the x-y plane, row 0 at y = 0 and rows going down, normals +z.
    Mesh* GridMesh(const GridOptions& options);
    // An active game object at the position with a skinned renderer showing the mesh, visible to
    // the renderers' manager, and a Cloth (set up as it is added).
    Cloth& MakeCloth(Mesh* mesh, const Vector3f& position = Vector3f(0, 0, 0), const char* name = "Cloth");
    static SkinnedMeshRenderer& RendererOf(Cloth& cloth) { return *cloth.GetGameObject().QueryComponent<SkinnedMeshRenderer>(); }
    // Pins the particles above height y (cloth space) and sets the cloth up again.
    void PinAbove(Cloth& cloth, float y);
    // One frame of dt seconds: the clock, the late updates and both cloth slots.
    void Frame(float dt = 0.125f);
    // The renderer's written positions, one per mesh vertex.
    static std::vector<Vector3f> OutputPositions(Cloth& cloth);

    std::unique_ptr<meshtest::MeshTest> meshEnvironment;
    std::vector<Mesh*> meshes;
};
} // namespace clothtests
