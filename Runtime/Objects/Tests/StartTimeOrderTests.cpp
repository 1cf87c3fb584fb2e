// What exists when the runtime initialisers run: the order is process-wide, so each case runs in a
// child process that first returns the state it inherited to the one before start-up.
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Testing/ChildProcess.h"
#include <gtest/gtest.h>
#include <cstdio>

namespace
{
void ReportWhatOrderZeroSees(void*)
{
    printf("order 0: dispatch %d, map %d\n", TransformChangeDispatch::Exists() ? 1 : 0, IdMapExists() ? 1 : 0);
}
}

TEST(StartTimeOrder, DispatchComesBeforeOrderZeroAndTheObjectMapOnlyWithTheInitialisers)
{
    ChildResult child = RunInChild([] {
        CleanupObjectModel();
        TransformChangeDispatch::DestroyInstance();
        // The message registry is a plain static: usable before any initialiser.
        const int32_t classes = GetMessageHandler().GetClassCount();
        printf("before: handler %d, map %d\n", classes >= 0 ? 1 : 0, IdMapExists() ? 1 : 0);
        RegisterRuntimeInitializeAndCleanup::Register(ReportWhatOrderZeroSees, nullptr, 0, nullptr);
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        printf("after: map %d\n", IdMapExists() ? 1 : 0);
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("before: handler 1, map 0\n"), std::string::npos) << child.output;
    // Order-0 entries run in no set order among themselves, so only the dispatch is certain there.
    EXPECT_NE(child.output.find("order 0: dispatch 1"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("after: map 1\n"), std::string::npos) << child.output;
}
