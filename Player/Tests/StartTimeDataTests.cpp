// What the engine's units hold before anything runs, in a process of its own: the physics
// debugger address, the navigation components' change systems and default obstacle shapes, the
// legacy sampling's per-class map and the animation-set names, the wind property names in their
// interning order, the 2D bounds margin, and the XR overlay colours, tracked objects and provider
// state.
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <string>
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Geometry/ObstacleShape.h"
#include "Modules/Animation/Bindings/TypeTreeCache.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics2D/Joints/ShapeSetBoundsMargin2D.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/VR/Bindings/XRDeviceBindings.h"
#include "Modules/VR/Providers/OpenVR/OpenVRProviderState.h"
#include "Modules/VR/Splash/VRSplashScreen.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/ChildProcess.h"

using Tovan::FitObstacleShapeToBounds;
using Tovan::kObstacleShapeBox;
using Tovan::kObstacleShapeCapsule;
using Tovan::NavMeshAgent;
using Tovan::NavMeshObstacle;
using Physics2DKit::kShapeSetBoundsMargin2D;

namespace
{
// %g drops trailing zeros, so 0.5 prints as "0.5" and a zero as "0"; the expected strings of the
// table rely on this exact form.
std::string Text(const Vector3f& v)
{
    char text[64];
    snprintf(text, sizeof(text), "(%g, %g, %g)", v.x, v.y, v.z);
    return text;
}

// Alpha comes last. Four finite floats at up to 12 characters each, with brackets and separators,
// take 56 characters, so the buffer of 64 does not cut them off.
std::string Text(const ColorRGBAf& c)
{
    char text[64];
    snprintf(text, sizeof(text), "(%g, %g, %g, %g)", c.r, c.g, c.b, c.a);
    return text;
}

// The centre starts at 9 and the bounds passed in are neither zero nor a half, so the expected
// "(0, 0, 0) (0.5, 0.5, 0.5)" for a box can come only from the function's own defaults, not from
// leftover or copied input.
std::string DefaultObstacleExtents(int32_t shape)
{
    Vector3f center(9, 9, 9), extents;
    FitObstacleShapeToBounds(shape, false, Vector3f(1, 2, 3), Vector3f(4, 5, 6), &center, &extents);
    return Text(center) + " " + Text(extents);
}

// Walks the cache through its whole life and records each stage: no cache before the create call,
// a count of 0 right after it, and a null pointer again after the destroy call. It leaves no cache
// behind for the rows that follow.
std::string LegacySamplingMapLifetime()
{
    std::string states = GetTypeTreeCache() == nullptr ? "none" : "made";
    CreateTypeTreeCache();
    states += " " + std::to_string(GetTypeTreeCache()->GetCount());
    DestroyTypeTreeCache();
    return states + (GetTypeTreeCache() == nullptr ? " freed" : " kept");
}

// The second build must leave the count at 161; a build that appended its names again would show
// 322. The names are cleared at the end, after the last count has been taken.
std::string AnimationSetNamesOnce()
{
    std::string states = std::to_string(GetAnimationSetNameCount());
    BuildAnimationSetNames();
    states += " " + std::to_string(GetAnimationSetNameCount()) + " " + GetAnimationSetSlotName(0).c_str();
    BuildAnimationSetNames();
    states += " " + std::to_string(GetAnimationSetNameCount());
    ClearAnimationSetNames();
    return states;
}

// The steps between the interned ids of the last wind vector, the animation parameters and the
// switch, once the wind's names exist.
std::string WindNameSteps()
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    ShaderPropertySheet sheet(kMemDefault);
    InitSpeedTreeWindProperties(sheet, false);
    // Only the distances between ids are compared, since the ids themselves depend on how many
    // names were interned earlier. Ids 40, 41 and 42, for example, would give "1 1".
    const int32_t frond = FastPropertyName::FromName("_ST_WindFrondRipple").index;
    const int32_t animation = FastPropertyName::FromName("_ST_WindAnimation").index;
    const int32_t enabled = FastPropertyName::FromName("_WindEnabled").index;
    return std::to_string(animation - frond) + " " + std::to_string(enabled - animation);
}

// The separator goes before each value but the first, so the text has no trailing space that would
// break the exact comparison. A count of 0 gives an empty string.
std::string Floats(const float* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        char value[32];
        snprintf(value, sizeof(value), "%s%g", i ? " " : "", values[i]);
        text += value;
    }
    return text;
}
}

// A fresh process is needed because the rows read process-wide state, which other tests in this
// one may already have changed.
TEST(StartTimeData, EachUnitHoldsItsValuesBeforeAnythingRuns)
{
    const ChildResult result = RunInFreshProcess([] {
        const struct
        {
            const char* what;
            // A callable rather than a ready string, so each value is read when the loop reaches
            // its row. Rows that create and free something, or run the initialisers, therefore act
            // in table order and not while the table is being built.
            std::function<std::string()> actual;
            const char* expected;
        } rows[] = {
            {"physics debugger address", [] { return std::string(GetPhysicsDebuggerAddress().c_str()); }, "127.0.0.1"},
            {"physics debugger connected", [] { return std::string(IsVisualDebuggerConnected() ? "yes" : "no"); }, "no"},
            {"agent position system", [] { return std::to_string(NavMeshAgent::GetPositionSystem()); }, "-1"},
            {"agent scale system", [] { return std::to_string(NavMeshAgent::GetScaleSystem()); }, "-1"},
            {"obstacle change system", [] { return std::to_string(NavMeshObstacle::GetChangeSystem()); }, "-1"},
            {"obstacle box without bounds", [] { return DefaultObstacleExtents(kObstacleShapeBox); }, "(0, 0, 0) (0.5, 0.5, 0.5)"},
            {"obstacle capsule without bounds", [] { return DefaultObstacleExtents(kObstacleShapeCapsule); }, "(0, 0, 0) (0.5, 1, 0.5)"},
            {"legacy sampling map: at start, made, at exit", &LegacySamplingMapLifetime, "none 0 freed"},
            {"animation-set names: at start, built, built again", &AnimationSetNamesOnce, "0 161 MotionT.x 161"},
            {"2D shape-set bounds margin", [] { return Floats(kShapeSetBoundsMargin2D, 4); }, "1e-05 1e-05 1e-05 1e-05"},
            {"XR overlay quad colour", [] { return Text(kVROverlayQuadColor); }, "(0.5, 0.5, 0.5, 0.5)"},
            {"XR overlay quad faded colour", [] { return Text(kVROverlayQuadFadedColor); }, "(0, 0, 0, 0)"},
            {"OpenVR provider state (eye records)", [] { return std::string(GetOpenVRProviderState() == nullptr ? "none" : "made"); }, "none"},
            {"XR tracked objects", [] { return std::to_string(GetCachedVRNodeStates().size()); }, "0"},
            // Last: it runs the runtime initialisers, which make the property-name registry.
            {"wind names: frond ripple to animation to switch", &WindNameSteps, "1 1"},
        };
        // The count becomes the exit code. A mismatch does not stop the loop, so one run reports
        // each row that differs.
        int failures = 0;
        for (const auto& row : rows)
        {
            const std::string actual = row.actual();
            // The left side is a std::string, so this compares the characters and not two
            // pointers.
            if (actual != row.expected)
            {
                fprintf(stderr, "%s: %s, expected %s\n", row.what, actual.c_str(), row.expected);
                ++failures;
            }
        }
        // Comes after the loop because the tracked objects row reads this cache.
        ForgetCachedVRNodeStates();
        return failures;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
