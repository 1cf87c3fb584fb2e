// The analytics handler as a game's C# script uses it, under the scripting runtime in a child
// process, over a running session service on a settable clock: the hourly limit with the remote
// limit of two events, the size limits, the values of each Add call, the exact null-argument
// exceptions, purchases and user facts, and a game without the analytics manager.
#include <gtest/gtest.h>
#include <string>
#include "Modules/TovanAnalytics/Handler/TovanAnalyticsHandler.h"
#include "Modules/TovanAnalytics/Handler/TovanAnalyticsManager.h"
#include "Modules/TovanAnalytics/Tests/ConnectScriptDomain.h"
#include "Modules/TovanAnalytics/Tests/RunningAnalyticsService.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
// Set by StartHandlerScriptDomain and used by Call, so the domain must be started first.
ScriptingClassPtr s_HandlerScripts = nullptr;

bool StartHandlerScriptDomain()
{
    const char* const userAssemblies[] = {"AnalyticsHandlerScripts.dll"};
    MonoManager* manager = StartConnectScriptDomain(userAssemblies, 1);
    // The test assembly sits at kFirstUserAssemblyIndex, so the list must be longer than that
    // index before it is read.
    if (manager == nullptr || manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_HandlerScripts = FindTestClass(manager->GetAssemblyImages()[kFirstUserAssemblyIndex], "", "AnalyticsHandlerScripts");
    return s_HandlerScripts != nullptr;
}

// Runs a static method of the script class and returns its string result. An exception becomes the
// text "<method> threw" and a null result becomes empty text, so either one shows up as a plain
// mismatch in the comparison.
std::string Call(const char* method, void** arguments = nullptr)
{
    bool threw = false;
    ScriptingObjectPtr result = InvokeStaticMethod(s_HandlerScripts, method, arguments, &threw);
    if (threw)
        return std::string(method) + " threw";
    if (result == nullptr)
        return "";
    const core::string text = ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result));
    return std::string(text.c_str(), text.size());
}

std::string SendNamed(int count)
{
    // The runtime takes a value-type argument by address, so the array holds a pointer to count.
    void* arguments[] = {&count};
    return Call("SendNamed", arguments);
}

size_t CountContaining(const std::vector<std::string>& texts, const std::string& part)
{
    size_t count = 0;
    for (const std::string& text : texts)
        count += text.find(part) != std::string::npos ? 1u : 0u;
    return count;
}

// Clears the stored window, so that the next custom event opens a new one and events sent by
// earlier steps do not count against the limit.
void OpenNewWindow(sessiontest::RunningService& running)
{
    running.service->GetValues().customEventTime = 0;
    running.service->GetValues().customEventCount = 0;
}

// Evaluates actual once, so a script call given to it runs a single time. On a mismatch it returns
// 1 from the enclosing function, which must therefore return int, as the child's lambda does.
#define CHILD_EXPECT_TEXT(actual, expected) \
    do { const std::string a_ = (actual); if (a_ != (expected)) { printf("%s gave '%s'\n", #actual, a_.c_str()); return 1; } } while (0)
} // namespace

// Runs the whole script scenario in one child process, whose exit code and output the parent
// checks at the end. The steps share one service, one manager and one mark, so their order
// matters.
TEST(AnalyticsHandlerScripts, AGameScriptMeetsTheLimitsValuesAndExceptionsAsDocumented)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartHandlerScriptDomain());
        // No analytics manager in the game: every status is NoHandler and nothing raises.
        CHILD_EXPECT_TEXT(Call("WithoutManager"), "False,1,1,1,1,1,1,1,1");
        // Without connect settings nothing is kept; with them every call reaches its field.
        CHILD_EXPECT_TEXT(Call("ConnectSettings"), "False False  [] 0| True False");
        Tovan::TovanConnectSettings* connect = NewObject<Tovan::TovanConnectSettings>();
        connect->Reset();
        SetManagerInContext(kTovanConnectSettingsSlot, connect);
        // The same script call as before, now with a settings object in the manager slot, so the
        // values it sets can be read back.
        CHILD_EXPECT_TEXT(Call("ConnectSettings"), "True True https://e.example/e [] 2|abc True False");

        sessiontest::RunningService running("{}");
        TovanAnalyticsManager* manager = NewObject<TovanAnalyticsManager>();
        SetManagerInContext(kTovanAnalyticsManagerSlot, manager);
        // The handler must exist before the configuration is delivered, or nothing would be
        // listening for the limit of two.
        manager->GetOrCreateHandler();
        running.Deliver(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":2}}}})");
        OpenNewWindow(running);
        size_t mark = running.channel->texts.size();

        // Two events fit the limit and the other three are refused with status 5.
        CHILD_EXPECT_TEXT(SendNamed(5), "0,0,5,5,5");
        std::vector<std::string> queued = running.QueuedSince(mark);
        // The three refusals produce a single notice. QueuedSince moves mark forward, so the next
        // call returns newer texts only.
        CHILD_CHECK(CountContaining(queued, "customLimitReached") == 1);
        running.nowMilliseconds += 3600000;
        CHILD_EXPECT_TEXT(SendNamed(1), "0");
        queued = running.QueuedSince(mark);
        // The two texts are the notice with the three dropped events and the event just sent.
        CHILD_CHECK(queued.size() == 2 && CountContaining(queued, "\"dropped_events\":3") == 1);

        OpenNewWindow(running);
        CHILD_EXPECT_TEXT(Call("Limits"), "0,4,3");
        // The result is dropped on purpose: the call moves mark past what Limits queued.
        running.QueuedSince(mark);

        OpenNewWindow(running);
        CHILD_EXPECT_TEXT(Call("Values"), "True,True,True,True,True,True,True,True,True,True,False,0,0");
        queued = running.QueuedSince(mark);
        CHILD_CHECK(queued.size() == 2);
        // The members stand in the order they were added, with b before a. The numbers also probe
        // the widths: 4000000000 does not fit a signed 32-bit integer, -9000000000 needs 64 bits,
        // and 18000000000000000000 exceeds the signed 64-bit maximum. Ten parameters are exactly
        // the default item limit.
        CHILD_CHECK(queued[0].find(R"("custom_params":{"b":"x","a":-5,"c":251,"d":65,"e":-300,"f":65535,"g":4000000000,)"
                                   R"("h":-9000000000,"i":18000000000000000000,"j":0.25})") != std::string::npos);

        CHILD_EXPECT_TEXT(Call("NullArguments"), "userId is null|productId is null|currency is null|currency is null|"
                                                 "customEventName is null|UserCustomEvent is null|UserCustomEvent is null|"
                                                 "UserCustomEvent has already been destroyed");
        // A call that raised must not have queued a text.
        CHILD_CHECK(running.QueuedSince(mark).empty());

        CHILD_EXPECT_TEXT(Call("Purchases"), "6,0,0,0,0,True,2,True,0");
        queued = running.QueuedSince(mark);
        CHILD_CHECK(queued.size() == 4);
        // The signature is the sole member of the receipt object.
        CHILD_CHECK(queued[1].find(R"("receipt":{"signature":"sig"})") != std::string::npos);
        CHILD_CHECK(queued[2].find(R"("sex":"F")") != std::string::npos);
        CHILD_CHECK(queued[3].find("birth_year") == std::string::npos);

        // The script's reference goes on the collector's thread; the manager's stays.
        TovanAnalyticsHandler* handler = manager->GetHandler();
        // One reference belongs to the manager and one to the script's object.
        CHILD_CHECK(handler->GetReferenceCount() == 2);
        Call("Forget");
        CHILD_CHECK(handler->GetReferenceCount() == 1);
        // The slot is cleared before the manager is destroyed, so that a lookup cannot find a dead
        // object.
        SetManagerInContext(kTovanAnalyticsManagerSlot, nullptr);
        DestroySingleObject(manager);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
