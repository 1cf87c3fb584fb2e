/*
 * Checks registration limits, call order and user data of the callback array. The callbacks append
 * to one shared list, which a test must clear before it invokes them.
 */
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <vector>

static std::vector<int> s_Calls;
static void CallA(int v) { s_Calls.push_back(v * 10 + 1); }
static void CallB(int v) { s_Calls.push_back(v * 10 + 2); }
static void CallC(int v) { s_Calls.push_back(v * 10 + 3); }
static void CallWithData(const void* data, int v) { s_Calls.push_back(*static_cast<const int*>(data) + v); }

TEST(CallbackArray, SixtySixthRegistrationIsRefused)
{
    CallbackArray<int> array;
    // Register accepts the same function repeatedly, so one callback is enough to fill the array.
    for (uint32_t i = 0; i < kMaxCallback; ++i)
        EXPECT_TRUE(array.Register(&CallA));
    LogCapture log;
    EXPECT_FALSE(array.Register(&CallA));
    EXPECT_EQ(array.GetCount(), 65u);
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
}

TEST(CallbackArray, UnregisterKeepsOrderAndUserDataComesFirst)
{
    CallbackArray<int> array;
    int base = 100;
    array.Register(&CallA);
    array.Register(&CallB);
    array.Register(&CallWithData, &base);
    array.Register(&CallC);
    array.Unregister(&CallB);
    s_Calls.clear();
    array.Invoke(1);
    // With the argument 1, CallA adds 11, CallWithData adds 100 + 1 and CallC adds 13.
    EXPECT_EQ(s_Calls, (std::vector<int>{11, 101, 13}));
    // CallA is already registered: the call reports success and the count stays at 3.
    EXPECT_TRUE(array.RegisterOnce(&CallA));
    EXPECT_EQ(array.GetCount(), 3u);
}
