// Sources on rigid bodies, with the physics module's interface installed as start-up installs it:
// a body's own velocity drives the Doppler shift, and sources on or below a body take their
// velocity in the fixed step.
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Testing/Physics/PhysicsInterfaceInstall.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"

namespace audiotests
{
class AudioOnBodies : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        physics = StartFreshPhysics();
        install.Install();
    }
    void TearDown() override
    {
        AudioSourceTest::TearDown();
        install.Remove();
        StopPhysics(physics);
    }
    // A 3D source of the tone on an object of its own, on a rigid body or not.
    AudioSource* NewSourceOn(bool body, const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject* go = body ? CreateGameObject("Source", "Transform", "Rigidbody", "AudioSource", nullptr)
                              : CreateGameObject("Source", "Transform", "AudioSource", nullptr);
        if (!parent)
            objects.push_back(go);
        Transform* transform = go->QueryComponent<Transform>();
        if (parent)
            transform->SetParent(parent);
        transform->SetPosition(position);
        AudioSource* source = go->QueryComponent<AudioSource>();
        source->SetAudioClip(clip);
        source->SetSpatialBlend(1.0f);
        return source;
    }
    physicstests::InstalledPhysicsInterface install;
    PhysicsManager* physics = nullptr;
};

TEST_F(AudioOnBodies, ABodysVelocityShiftsThePitchWithoutTheSourceMoving)
{
    AudioSource* source = NewSourceOn(true, Vector3f(0, 0, 10));
    Rigidbody* body = source->GetGameObject().QueryComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetVelocity(Vector3f(0, 0, 34));
    source->UpdateParameterCache();
    const AudioSourceParameterCache& cache = source->GetParameterCache();
    EXPECT_NEAR(cache.velocity.z, 34.0f, 1e-4f);
    EXPECT_NEAR(cache.dopplerPitch, 0.9f, 1e-5f);

    // Without a body the velocity comes from the motion over the frame, here none.
    AudioSource* still = NewSourceOn(false, Vector3f(0, 0, 10));
    still->UpdateParameterCache();
    EXPECT_EQ(still->GetParameterCache().velocity.z, 0.0f);
    EXPECT_EQ(still->GetParameterCache().dopplerPitch, 1.0f);
}

TEST_F(AudioOnBodies, SourcesOnOrBelowABodyUpdateInTheFixedStep)
{
    AudioSource* onBody = NewSourceOn(true, Vector3f(0, 0, 10));
    AudioSource* below = NewSourceOn(false, Vector3f(0, 0, 12), onBody->GetGameObject().QueryComponent<Transform>());
    AudioSource* free = NewSourceOn(false, Vector3f(0, 0, 14));
    for (AudioSource* source : {onBody, below, free})
        source->Update();
    EXPECT_EQ(onBody->GetVelocityUpdateMode(), int32_t(kVelocityUpdateFixed));
    EXPECT_EQ(below->GetVelocityUpdateMode(), int32_t(kVelocityUpdateFixed));
    EXPECT_EQ(free->GetVelocityUpdateMode(), int32_t(kVelocityUpdateDynamic));
}
} // namespace audiotests
