/*
 * Gives each test a renderer environment, the player's object model, a playing world and freshly
 * seeded particle generators. Tests build game objects through the factory methods, which record
 * them so that TearDown can destroy them before the world stops playing.
 */
#pragma once
// A scene of legacy particle game objects for the module's tests, destroyed in reverse order.
#include <gtest/gtest.h>

#include <vector>
#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

class LegacyParticleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        SetIsWorldPlaying(true);
        // The generators are shared by all tests in the process. Without the four reseeds, a
        // result would depend on which tests ran before.
        ReseedEmissionRandom();
        ReseedEllipsoidRandom();
        ReseedMeshRandom();
        ReseedAnimatorRandom();
    }
    void TearDown() override
    {
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DestroyObjectChecked(*it);
        SetIsWorldPlaying(false);
    }
    GameObject& Make(const char* c1, const char* c2 = nullptr, const char* c3 = nullptr, const char* c4 = nullptr)
    {
        // The component list ends at the first null, so a name given after a skipped one is not
        // added.
        GameObject* go = CreateGameObject("Particles", "Transform", c1, c2, c3, c4, nullptr);
        created.push_back(go);
        return *go;
    }
    EllipsoidParticleEmitter& MakeEmitter(const char* c2 = nullptr, const char* c3 = nullptr)
    {
        return *Make("EllipsoidParticleEmitter", c2, c3).QueryComponent<EllipsoidParticleEmitter>();
    }
    std::vector<GameObject*> created;
};
