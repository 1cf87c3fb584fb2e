#pragma once
// Runs each test with its own job system of a chosen worker count, with the test's thread as
// the main thread.
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Thread.h"
#include <gtest/gtest.h>

class JobSystemFixture : public ::testing::Test
{
protected:
    void StartJobSystem(int32_t workers)
    {
        m_SavedMainThread = GetMainThreadID();
        SetMainThreadID(Thread::GetCurrentThreadID());
        CreateJobSystem(workers);
    }
    void SetUp() override { StartJobSystem(2); }
    void TearDown() override
    {
        StopJobSystem();
        DestroyJobSystem();
        SetMainThreadID(m_SavedMainThread);
    }

private:
    ThreadID m_SavedMainThread = 0;
};
