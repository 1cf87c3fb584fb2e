#pragma once
// Runs each test with its own job system of a chosen worker count, with the test's thread as
// the main thread (it is already: the one that ran static initialisation).
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"
#include <gtest/gtest.h>

class JobSystemFixture : public ::testing::Test
{
protected:
    void StartJobSystem(int32_t workers)
    {
        SetMainThreadId();
        CreateJobSystem(workers);
    }
    void SetUp() override { StartJobSystem(2); }
    void TearDown() override
    {
        StopJobSystem();
        DestroyJobSystem();
    }
};
