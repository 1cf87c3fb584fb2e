#pragma once
// What the cluster's tests share: the managers a frame state is written from and read into,
// fresh in their slots, and the local port of a transport host.
#include <gtest/gtest.h>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Settings/TimeManager.h"

class TransportManager;

namespace clustertests
{
class FrameStateManagersTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    InputManager* input = nullptr;
    TimeManager* time = nullptr;
    RandomState savedRandom{};
};

int HostPort(TransportManager& transport, int32_t hostId);
}
