// The state the web request module and the transfer queue are created in: no libcurl user, no
// request, no script handler, no runner thread; a module not yet initialised refuses requests.
#include <gtest/gtest.h>
#include "Modules/TovanWebRequest/CurlMultiRunner.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Testing/LogCapture.h"

TEST(WebRequestStartState, ACreatedModuleHoldsNothingAndRefusesRequestsUntilInitialised)
{
    WebRequestModule module;
    const struct
    {
        const char* what;
        size_t value;
    } rows[] = {
        {"libcurl users", size_t(module.GetCurlUsers())},
        {"registered requests", module.GetRequestCount()},
        {"script handlers", module.GetScriptHandlerCount()},
        {"initialised", size_t(module.IsInitialized())},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.value, 0u) << row.what;

    LogCapture log;
    EXPECT_EQ(module.CreateWebRequest(), nullptr);
    EXPECT_EQ(log.Count("Cannot create web request without initializing the system"), 1u);
    EXPECT_EQ(module.GetCurlUsers(), 0) << "a refused request takes no libcurl reference";
}

TEST(WebRequestStartState, ACreatedTransferQueueRunsNoThreadAndIsIdle)
{
    CurlMultiRunner runner;
    EXPECT_FALSE(runner.IsRunning());
    runner.WaitUntilIdle();
    EXPECT_FALSE(runner.IsRunning());
}
