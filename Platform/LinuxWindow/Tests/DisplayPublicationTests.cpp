// The display list handed to scripts once the graphics device exists: one handle per display.
#include "Platform/LinuxWindow/DisplayPublication.h"
#include <gtest/gtest.h>
#include <cstdint>
#include "Platform/LinuxWindow/DisplayTable.h"
#include "Platform/LinuxWindow/Tests/WindowTestSupport.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
// Reads the static array out of the scripting runtime. A missing class or field gives null, so the
// caller's null check fails before any runtime call gets a null field.
ScriptingArrayPtr ManagedDisplays()
{
    ScriptingClassPtr display = GetCoreScriptingClasses().Class(kCoreDisplay);
    ScriptingFieldPtr field = display != nullptr ? FindScriptingField(display, "displays") : nullptr;
    if (field == nullptr)
        return nullptr;
    ScriptingArrayPtr displays = nullptr;
    // Mono keeps static fields per domain, so the value is read through the class's vtable in the
    // current domain.
    g_ScriptingRuntime.mono_field_static_get_value(g_ScriptingRuntime.mono_class_vtable(g_ScriptingRuntime.mono_domain_get(), display), field, &displays);
    return displays;
}

intptr_t NativeHandle(ScriptingObjectPtr display)
{
    // Starts at -1, which is neither expected handle, so a read that wrote nothing could not pass
    // for display 0.
    intptr_t handle = -1;
    g_ScriptingRuntime.mono_field_get_value(display, FindScriptingField(GetCoreScriptingClasses().Class(kCoreDisplay), "nativeDisplay"), &handle);
    return handle;
}

TEST(DisplayPublication, ScriptsReceiveOneHandlePerDisplay)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The scripting domain is started in a child process, which keeps its state out of the other
    // tests in this one.
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartReloadedEngineDomain() != nullptr);
        ScopedFakeWindowSystem windowSystem;
        // Two displays: the managed list starts out as the main window alone.
        AddDisplay(windowSystem.fake, "A", 0, 0, 1920, 1080);
        AddDisplay(windowSystem.fake, "B", 1920, 0, 1280, 1024);
        CHILD_CHECK(InitDisplayList(kGfxRendererOpenGLCore));
        // Publishing comes after InitDisplayList, as the handles checked below, 0 and 1, are the
        // indices of the two displays in that table.
        PublishDisplaysToScripts();
        ScriptingArrayPtr displays = ManagedDisplays();
        CHILD_CHECK(displays != nullptr);
        CHILD_CHECK(GetScriptingArrayLength(displays) == 2);
        CHILD_CHECK(NativeHandle(GetScriptingArrayObjectElement(displays, 0)) == 0);
        CHILD_CHECK(NativeHandle(GetScriptingArrayObjectElement(displays, 1)) == 1);
        return 0;
    });
    // The child's output is attached, since its exit code alone does not tell which check failed.
    EXPECT_EQ(0, result.exitCode) << result.output;
}
} // namespace
