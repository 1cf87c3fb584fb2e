/*
 * Lets tests call the registered particle calls with no script runtime present. Fake objects and
 * arrays are plain memory recast to the runtime's pointer types, and Bound turns a registered name
 * into a typed function to call with them. The fixture's Make creates a system, links it to the
 * caller's script object and lists its game object in m_Made; Fill then loads particles through
 * the registered SetParticles call itself. TearDown destroys what m_Made lists, so systems and the
 * native pointers to them last only until the test ends.
 */
#pragma once
// Stand-ins for what the script runtime hands the particle script calls: script objects, arrays
// and lists laid out as the runtime lays them out (the native pointer right after the 16-byte
// object header), the registered calls looked up by name, and a fixture of particle systems.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ScriptBindings/ModuleBindings.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleScriptValues.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemBindingRegistration.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemBindings.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptAccess.h"
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace particlebindingtests
{
// A script object whose first field is its native pointer.
struct FakeScriptObject
{
    void* header[2] = {nullptr, nullptr};
    // Left null, the object stands for a script value that has no system behind it.
    void* native = nullptr;
    ScriptingObjectPtr Get() { return reinterpret_cast<ScriptingObjectPtr>(this); }
};
static_assert(offsetof(FakeScriptObject, native) == kScriptingCachedPtrOffset);

// A script array of particle records.
struct FakeParticleArray
{
    // The buffer is zero-filled, so a record that a call never wrote still reads as zeros. The
    // length must not be negative, since the cast to size_t would make it huge.
    explicit FakeParticleArray(int32_t length) : bytes(kScriptingArrayElementsOffset + size_t(length) * sizeof(Particle), 0)
    {
        std::memcpy(bytes.data() + kScriptingArrayLengthOffset, &length, sizeof(length));
    }
    ScriptingArrayPtr Get() { return reinterpret_cast<ScriptingArrayPtr>(bytes.data()); }
    // The index is not checked, and the reference lasts only as long as this array.
    Particle& At(int32_t i) { return reinterpret_cast<Particle*>(bytes.data() + kScriptingArrayElementsOffset)[i]; }
    std::vector<char> bytes;
};

// The cast checks nothing, so Function must match the registered signature exactly. An unknown
// name fails the test but still returns null, and calling that result would crash.
template<class Function>
Function Bound(const char* name)
{
    Function function = reinterpret_cast<Function>(const_cast<void*>(FindParticleSystemBinding(name)));
    EXPECT_NE(function, nullptr) << name;
    return function;
}

using BoolGetter = bool (*)(ScriptingObjectPtr);
using BoolSetter = void (*)(ScriptingObjectPtr, bool);
using FloatGetter = float (*)(ScriptingObjectPtr);
using FloatSetter = void (*)(ScriptingObjectPtr, float);
using IntGetter = int32_t (*)(ScriptingObjectPtr);
using IntSetter = void (*)(ScriptingObjectPtr, int32_t);
using CurveSetter = void (*)(ScriptingObjectPtr, const ScriptMinMaxCurve*);
using CurveGetter = void (*)(ScriptingObjectPtr, ScriptMinMaxCurve*);
using GradientSetter = void (*)(ScriptingObjectPtr, const ScriptMinMaxGradient*);
using VectorGetter = void (*)(ScriptingObjectPtr, Vector3f*);

class ParticleScriptBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        SetIsWorldPlaying(false);
    }
    // Each entry is destroyed with its children, so a test that parents one made object under
    // another must take the child off the list.
    void TearDown() override
    {
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
    }

    // A stopped system that emits nothing by itself, with its script object.
    ParticleSystem& Make(const char* name, FakeScriptObject& script)
    {
        GameObject* go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        m_Made.push_back(go);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        m.m_ShapeModule.SetEnabled(false);
        m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 0.0f);
        m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, 5.0f);
        // From here on, calls given this script object act on the new system.
        script.native = &system;
        return system;
    }

    // `count` live particles of start size (1, 2, 3).
    void Fill(ParticleSystem& system, FakeScriptObject& script, int32_t count)
    {
        FakeParticleArray records(count);
        for (int32_t i = 0; i < count; ++i)
        {
            records.At(i).startSize = Vector3f(1.0f, 2.0f, 3.0f);
            records.At(i).remainingLifetime = 4.0f;
            records.At(i).startLifetime = 5.0f;
            records.At(i).color = ColorRGBA32(255, 255, 255, 255);
            // The x position holds the index, so a test that reads particles back can check their
            // order.
            records.At(i).position = Vector3f(float(i), 0.0f, 0.0f);
        }
        Bound<void (*)(ScriptingObjectPtr, ScriptingArrayPtr, int32_t)>("TovanEngine.ParticleSystem::SetParticles")(script.Get(), records.Get(), -1);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(system.GetParticles()->GetCount(), size_t(count));
    }

    static size_t LiveCount(ParticleSystem& system) { return system.GetParticles()->GetCount(); }

    std::vector<GameObject*> m_Made;
};
} // namespace particlebindingtests
