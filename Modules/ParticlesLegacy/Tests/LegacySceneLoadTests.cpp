// Scene loads through the scene loader restart the legacy particles' random generators: the same
// emitter and animator after each of two loads move their particles identically.
#include <gtest/gtest.h>

#include <vector>
#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"

namespace
{
const char kLevelPath[] = "mem:/legacyparticleslevel";

class LegacySceneLoadTest : public scenetests::SceneFileLoadTest
{
protected:
    void SetUp() override
    {
        // The renderer classes register with the renderer environment as the classes start.
        rendertest::EnsureRendererEnvironment();
        scenetests::SceneFileLoadTest::SetUp();
        SetIsWorldPlaying(true);
    }
    void TearDown() override
    {
        SetIsWorldPlaying(false);
        scenetests::SceneFileLoadTest::TearDown();
    }
};

// Emits with random velocities and forces for five frames and returns where the particles end.
std::vector<Vector3f> RunRandomEmitter()
{
    GameObject* go = CreateGameObject("Particles", "Transform", "EllipsoidParticleEmitter", "ParticleAnimator", nullptr);
    go->QueryComponent<ParticleAnimator>()->SetRndForce(Vector3f(3, 3, 3));
    EllipsoidParticleEmitter& emitter = *go->QueryComponent<EllipsoidParticleEmitter>();
    emitter.SetRndVelocity(Vector3f(1, 1, 1));
    for (int frame = 0; frame < 5; ++frame)
        emitter.Update(0.1f);
    std::vector<Vector3f> positions;
    for (const LegacyParticle& p : emitter.GetParticles())
        positions.push_back(p.position);
    DestroyObjectChecked(go);
    return positions;
}
} // namespace

TEST_F(LegacySceneLoadTest, TwoSceneLoadsGiveIdenticalParticles)
{
    {
        persistenttests::FixtureFile level(kLevelPath);
        level.Add<GameObject>(1);
    }
    CreatePersistentManager();
    std::vector<Vector3f> runs[2];
    for (std::vector<Vector3f>& run : runs)
    {
        ASSERT_NE(nullptr, Manager().LoadSceneSync(core::string("Assets/Particles.scene"), core::string(kLevelPath), core::string(),
                                                   GUID(), -1, kSceneLoadSingle));
        run = RunRandomEmitter();
    }
    ASSERT_FALSE(runs[0].empty());
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i)
    {
        EXPECT_EQ(runs[0][i].x, runs[1][i].x) << "particle " << i;
        EXPECT_EQ(runs[0][i].y, runs[1][i].y) << "particle " << i;
        EXPECT_EQ(runs[0][i].z, runs[1][i].z) << "particle " << i;
    }
    // Without a load in between the generators go on: the same run moves the particles elsewhere.
    EXPECT_NE(runs[1], RunRandomEmitter());
    DestroyPreloadManager();
    DestroyPersistentManager();
}
