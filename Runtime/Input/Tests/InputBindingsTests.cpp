// The input script calls as registered, on the paths that raise nothing: the raising paths run
// through the player with the scripting runtime (CoreClassChecks).
#include <gtest/gtest.h>
#include "Runtime/Input/InputBindings.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Testing/Input/InputTestSupport.h"

using namespace inputtests;

namespace
{
// Looks the call up by name in the input block and returns it as a callable pointer. Function has
// to match the signature the call was registered with. An absent name fails here, with that name
// in the message.
template<class Function>
Function Bound(const char* name)
{
    Function function = FindInternalCallInBlockAs<Function>(GetInputBindingBlock(), name);
    EXPECT_NE(function, nullptr) << name;
    return function;
}

typedef uint8_t (*KeyCall)(int32_t);

using InputBindings = InputManagerTest;

TEST_F(InputBindings, AKeyDownAndUpWithinOneFrameIsHeldWentDownAndWentUp)
{
    input->SetKeyState(32, true);
    input->SetKeyState(32, false);
    ProcessFrame();
    EXPECT_EQ(Bound<KeyCall>("TovanEngine.Input::GetKeyInt")(32), 1);
    EXPECT_EQ(Bound<KeyCall>("TovanEngine.Input::GetKeyDownInt")(32), 1);
    EXPECT_EQ(Bound<KeyCall>("TovanEngine.Input::GetKeyUpInt")(32), 1);
    EndFrame();
    // The key was already released during the frame, so only the press within that frame made it
    // read as held; once the frame ends it reads 0.
    EXPECT_EQ(Bound<KeyCall>("TovanEngine.Input::GetKeyInt")(32), 0);
}

TEST_F(InputBindings, KeyCodeZeroAndMouseButtonsReadTheirKeys)
{
    // The mouse calls take a button number, not a key code: button 6 below reads the key at
    // kFirstMouseButtonKey + 6.
    input->SetKeyState(kFirstMouseButtonKey + 6, true);
    ProcessFrame();
    EXPECT_EQ(Bound<KeyCall>("TovanEngine.Input::GetKeyInt")(kNoKey), 0);
    EXPECT_EQ(Bound<KeyCall>("TovanEngine.Input::GetMouseButton")(6), 1);
    EXPECT_EQ(Bound<KeyCall>("TovanEngine.Input::GetMouseButtonDown")(6), 1);
    EXPECT_EQ(Bound<KeyCall>("TovanEngine.Input::GetMouseButton")(0), 0);
    EndFrame();
}
}
