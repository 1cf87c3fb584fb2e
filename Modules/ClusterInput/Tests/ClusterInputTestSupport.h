/*
 * Swaps three engine globals for the length of a test and puts them right again: the manager slot,
 * the cluster interface and the log output hook. The fixture handles the slot, and two scope
 * guards handle the others, each restoring what it found. Guards of one kind must therefore end in
 * the reverse order of their creation.
 */
#pragma once
// A cluster input manager in its global slot for each test, a stand-in cluster renderer that
// answers master or slave, and a capture of the console text the manager prints.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include "Modules/ClusterInput/ClusterInputManager.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Core/Modules/ClusterRendererInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace clusterinputtests
{
class FakeClusterRenderer final : public ClusterRendererInterface
{
public:
    explicit FakeClusterRenderer(bool master) : master(master) {}
    void InitializeFromCommandLine() override {}
    void SynchronizeFrame() override {}
    bool IsMasterOfCluster() const override { return master; }
    bool IsDisconnected() const override { return !master; }
    void Shutdown() override {}
    int32_t GetNodeIndex() const override { return master ? -1 : 0; }
    void SetNodeIndex(int32_t) override {}
    bool master;
};

class ScopedClusterInterface
{
public:
    // The earlier interface is saved by the initialiser, before the body replaces it. The guard
    // does not own the installed object, which must outlive it; null is allowed and means no
    // interface.
    explicit ScopedClusterInterface(ClusterRendererInterface* installed) : m_Previous(GetClusterRendererInterface())
    {
        SetClusterRendererInterface(installed);
    }
    ~ScopedClusterInterface() { SetClusterRendererInterface(m_Previous); }

private:
    ClusterRendererInterface* m_Previous;
};

// The console's text while the capture lives (it is not written to the log meanwhile).
class ConsoleCapture
{
public:
    ConsoleCapture() : m_Previous(GetLogOutputHook())
    {
        s_Text.clear();
        SetLogOutputHook(&Hook);
    }
    ~ConsoleCapture() { SetLogOutputHook(m_Previous); }
    std::string Text() const { return s_Text; }

private:
    static bool Hook(int32_t outputType, const char* format, va_list args)
    {
        // Output of other types is not collected; true lets it take its usual way.
        if (outputType != kLogOutputConsole)
            return true;
        // A single message longer than 1023 characters is cut here, since vsnprintf keeps the last
        // byte for the terminator.
        char buffer[1024];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_Text += buffer;
        return false;
    }
    // Static because the hook is a plain function without an object to reach. All captures share
    // it, so starting a second one wipes the text of the first.
    inline static std::string s_Text;
    LogOutputHook m_Previous;
};

class ClusterInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        manager = NewObject<ClusterInputManager>();
        SetManagerInContext(kClusterInputManagerSlot, manager);
    }
    void TearDown() override
    {
        // The slot is emptied before the manager is destroyed, so no lookup can return a dead
        // object.
        SetManagerInContext(kClusterInputManagerSlot, nullptr);
        DestroySingleObject(manager);
    }
    ClusterInputManager* manager = nullptr;
};
}
