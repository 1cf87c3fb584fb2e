// The scripts' analytics handler over a running session service: the remote limits, the hourly
// window of custom events, the JSON of custom, purchase and user events, the enabled votes and
// the handler's life under its manager.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Modules/TovanAnalytics/Handler/CustomEvents.h"
#include "Modules/TovanAnalytics/Handler/TovanAnalyticsHandler.h"
#include "Modules/TovanAnalytics/Handler/TovanAnalyticsManager.h"
#include "Modules/TovanAnalytics/Tests/EventText.h"
#include "Modules/TovanAnalytics/Tests/RunningAnalyticsService.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using sessiontest::RunningService;

namespace
{
core::string Text(const std::string& text) { return core::string(text.c_str(), text.size(), kMemString); }

// The message object of a versioned event's text.
std::string Message(const std::string& text)
{
    // The offset 6 is the length of "msg": with its quotes and colon, and the count of size - at -
    // 7 also leaves out the closing brace of the outer object. Text without that member is
    // returned whole, so a bare message can be passed as well.
    const size_t at = text.find("\"msg\":");
    return at == std::string::npos ? text : text.substr(at + 6, text.size() - at - 7);
}

std::string Type(const std::string& text)
{
    // The offset 8 skips "type":" up to the first letter of the value, which then runs to the next
    // quote. The text must contain a type member.
    const size_t begin = text.find("\"type\":\"") + 8;
    return text.substr(begin, text.find('"', begin) - begin);
}

// A message without its leading "ts" member.
std::string Fields(const std::string& text)
{
    const std::string message = Message(text);
    const size_t comma = message.find(',');
    // The timestamp is a number without commas, so the first comma ends it. A message without a
    // comma holds nothing but the timestamp and becomes {}.
    return comma == std::string::npos ? "{}" : "{" + message.substr(comma + 1);
}

// Gives each test a running service with one started handler and a mark in the list of queued
// texts. A test calls Start itself, because the configuration differs from test to test.
class AnalyticsHandlerTest : public ::testing::Test
{
protected:
    void Start(const char* configuration = "{}")
    {
        // The order matters: the handler votes on the service when it is constructed, so the
        // service comes first, and it must be started before Deliver so that it hears the
        // configuration.
        running = new RunningService("{}");
        handler = TOVAN_NEW(TovanAnalyticsHandler, kMemCloudService)();
        handler->Start();
        running->Deliver(configuration);
        // The window persists between runs (here: between tests); each test opens its own.
        running->service->GetValues().customEventTime = 0;
        running->service->GetValues().customEventCount = 0;
        // Taken last, so that texts queued during the setup do not appear in a test's results.
        mark = running->channel->texts.size();
    }
    void TearDown() override
    {
        // The handler goes before the service, because its release takes back its vote and its
        // configuration listener. It is null when a test never called Start.
        if (handler != nullptr)
            handler->Release();
        delete running;
    }
    // Returns the texts queued since the previous call and moves mark, so each check sees just its
    // own step.
    std::vector<std::string> Queued() { return running->QueuedSince(mark); }

    RunningService* running = nullptr;
    TovanAnalyticsHandler* handler = nullptr;
    size_t mark = 0;
};
} // namespace

TEST(AnalyticsConfig, ReadsTheAnalyticsSectionLeniently)
{
    struct Case
    {
        const char* document;
        bool enabled;
        uint32_t nameSize, perHour, items, totalSize;
    };
    // Each row is one document and the values expected after it. A missing or wrongly typed
    // section leaves the defaults of true, 100, 100, 10 and 500. Values are converted where
    // possible: "25" reads as 25, 2.9 is cut to 2 and "TRUE" is true, while "yes", 0 and null all
    // switch analytics off.
    const Case cases[] = {
        {R"({"other":{"enabled":false}})", true, 100, 100, 10, 500},
        {R"({"analytics":{"enabled":"TRUE"}})", true, 100, 100, 10, 500},
        {R"({"analytics":{"enabled":"yes"}})", false, 100, 100, 10, 500},
        {R"({"analytics":{"enabled":0}})", false, 100, 100, 10, 500},
        {R"({"analytics":{"enabled":null}})", false, 100, 100, 10, 500},
        {R"({"analytics":{"events":{"custom_event":{"max_num_of_items":"25"}}}})", true, 100, 100, 25, 500},
        {R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":2.9,"max_name_size":0}}}})", true, 0, 2, 10, 500},
        {R"({"analytics":{"events":7}})", true, 100, 100, 10, 500},
        {R"({"analytics":[1]})", true, 100, 100, 10, 500},
    };
    for (const Case& c : cases)
    {
        RemoteConfigRegistry* registry = RemoteConfigRegistry::Create();
        AnalyticsConfig config;
        config.Register(*registry);
        // Registering a second time must not add a second listener, as the count of 1 below shows.
        config.Register(*registry);
        EXPECT_EQ(registry->GetListenerCount("analytics"), 1u);
        ASSERT_TRUE(registry->Dispatch(c.document, strlen(c.document)));
        const ScriptAnalytics::ConfigValue value = config.Snapshot();
        const ScriptAnalytics::CustomEventConfig& limits = value.events.custom_event;
        EXPECT_EQ(value.enabled, c.enabled) << c.document;
        EXPECT_EQ(limits.max_name_size, c.nameSize) << c.document;
        EXPECT_EQ(limits.max_event_per_hour, c.perHour) << c.document;
        EXPECT_EQ(limits.max_num_of_items, c.items) << c.document;
        EXPECT_EQ(limits.max_total_items_size, c.totalSize) << c.document;
        // Unregistered before the registry is released and before config leaves the scope, so that
        // no listener points at a dead object.
        config.Unregister(*registry);
        EXPECT_EQ(registry->GetListenerCount("analytics"), 0u);
        registry->Release();
    }
}

TEST_F(AnalyticsHandlerTest, TheHourlyLimitReportsItsFirstRefusalAndTheDroppedCountAfterTheHour)
{
    Start(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":2}}}})");
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i)
        statuses.push_back(handler->SendCustomEventName(Text("e")));
    // With a limit of 2, the first two sends are accepted and the next three return the
    // hourly-limit status.
    EXPECT_EQ(statuses, (std::vector<int>{0, 0, 5, 5, 5}));
    std::vector<std::string> queued = Queued();
    // Two events and one notice: the third send queues the notice, while the fourth and fifth just
    // add to the dropped count.
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(Type(queued[2]), "customLimitReached.v1");
    EXPECT_EQ(Fields(queued[2]), R"({"limit":2,"time_remaining_in_msec":0,"limit_reached_in_msec":3600000})");
    EXPECT_EQ(handler->GetDroppedCount(), 3u);

    // The clock moves by exactly one hour, which is enough: the boundary already belongs to the
    // next window.
    running->nowMilliseconds += 3600000;
    EXPECT_EQ(handler->SendCustomEventName(Text("e")), kAnalyticsAccepted);
    queued = Queued();
    // The resume notice is queued ahead of the event that opened the new window, and reporting the
    // three drops sets the count back to 0.
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(Type(queued[0]), "customLimitResumed.v1");
    EXPECT_EQ(Fields(queued[0]), R"({"dropped_events":3})");
    EXPECT_EQ(Fields(queued[1]), R"({"name":"e"})");
    EXPECT_EQ(handler->GetDroppedCount(), 0u);
}

// The event that opens a window is accepted whatever the limit says. With a limit of 0, the second
// event of the same window is therefore the first to be refused.
TEST_F(AnalyticsHandlerTest, ALimitOfZeroStillAcceptsTheFirstEventOfEachWindow)
{
    Start(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":0}}}})");
    EXPECT_EQ(handler->SendCustomEventName(Text("e")), kAnalyticsAccepted);
    EXPECT_EQ(handler->SendCustomEventName(Text("e")), kAnalyticsOverHourlyLimit);
    // A clock that went back also opens a new window.
    running->nowMilliseconds -= 1000;
    EXPECT_EQ(handler->SendCustomEventName(Text("e")), kAnalyticsAccepted);
}

// Checks that the size limits are applied without using up the hourly allowance. The allowance is
// set to 1, so a single refusal that counted would make the later valid send fail.
TEST_F(AnalyticsHandlerTest, SizeLimitsRefuseWithoutCountingTowardTheHour)
{
    Start(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":1}}}})");
    // 101 characters are one more than the default name limit of 100.
    EXPECT_EQ(handler->SendCustomEventName(Text(std::string(101, 'n'))), kAnalyticsOverSizeLimit);
    CustomEventData many(Text("many"));
    // Eleven parameters against the default limit of ten.
    for (int i = 0; i < 11; ++i)
        many.AddInt32(Text("p" + std::to_string(i)), i);
    EXPECT_EQ(handler->SendCustomEvent(many), kAnalyticsTooManyParameters);
    CustomEventData heavy(Text("heavy"));
    heavy.AddString(Text("k"), Text(std::string(500, 'v')));
    // One byte for the name k and 500 for the value make 501, one more than the default total of
    // 500.
    EXPECT_EQ(heavy.GetParameterBytes(), 501u);
    EXPECT_EQ(handler->SendCustomEvent(heavy), kAnalyticsOverSizeLimit);
    EXPECT_TRUE(Queued().empty());
    // None of the refusals took the hour's one event.
    EXPECT_EQ(handler->SendCustomEventName(Text(std::string(100, 'n'))), kAnalyticsAccepted);

    running->Deliver(R"({"analytics":{"events":{"custom_event":{"max_name_size":0}}}})");
    // The name above used the hour's one event, so a new window is opened; the refusal that
    // follows then comes from the name size and not from the hour.
    running->nowMilliseconds += 3600000;
    EXPECT_EQ(handler->SendCustomEventName(Text("x")), kAnalyticsOverSizeLimit);
    // An empty name has size 0 and so still fits a limit of 0.
    EXPECT_EQ(handler->SendCustomEventName(Text("")), kAnalyticsAccepted);
}

TEST(CustomEventData, WritesParametersInTheOrderTheyWereAddedAndKeepsTheFirstOfAName)
{
    CustomEventData event(Text("shop"));
    // Without parameters the custom_params member is left out altogether; it is not written as an
    // empty object.
    EXPECT_EQ(MessageText(event).find("custom_params"), std::string::npos);
    EXPECT_TRUE(event.AddString(Text("b"), Text("x")));
    EXPECT_TRUE(event.AddInt64(Text("a"), -7));
    EXPECT_TRUE(event.AddBool(Text("c"), true));
    // The name b is taken, so the call is refused even though the type differs, and the first
    // value stays.
    EXPECT_FALSE(event.AddInt32(Text("b"), 1));
    // The largest unsigned 64-bit value, which would come out as -1 if it were written through a
    // signed type.
    EXPECT_TRUE(event.AddUInt64(Text("bb"), 18446744073709551615ull));
    EXPECT_TRUE(event.AddDouble(Text("d"), 0.5));
    EXPECT_TRUE(event.AddUInt32(Text("u"), 4000000000u));
    EXPECT_EQ(event.GetParameterCount(), 6u);
    // Each parameter counts the length of its name plus the size of its value: the length of a
    // string, 1 for a bool, 4 or 8 for a number. The sum is 2 + 9 + 2 + 10 + 9 + 5 = 37, and the
    // refused duplicate adds nothing.
    EXPECT_EQ(event.GetParameterBytes(), (1 + 1) + (1 + 8) + (1 + 1) + (2 + 8) + (1 + 8) + (1 + 4));
    EXPECT_EQ(event.FindParameter(Text("b"))->kind, kCustomParamString);
    EXPECT_EQ(Fields(MessageText(event)),
        R"({"name":"shop","custom_params":{"b":"x","a":-7,"c":true,"bb":18446744073709551615,"d":0.5,"u":4000000000}})");
}

TEST_F(AnalyticsHandlerTest, PurchasesAndUserFactsCarryTheirFlagsAndOnlyTheMembersSet)
{
    Start();
    // Product and currency are both required, and a refusal queues nothing.
    EXPECT_EQ(handler->Transaction(Text("sword"), Text(""), 1.5), kAnalyticsMissingTransactionData);
    EXPECT_EQ(handler->Transaction(Text(""), Text("EUR"), 1.5), kAnalyticsMissingTransactionData);
    EXPECT_TRUE(Queued().empty());

    EXPECT_EQ(handler->Transaction(Text("sword"), Text("EUR"), 1.5), kAnalyticsAccepted);
    // The receipt text is empty and the signature is not, so the receipt object carries the
    // signature alone. A negative amount is accepted.
    EXPECT_EQ(handler->TransactionWithReceipt(Text("shield"), Text("USD"), Text(""), Text("sig"), true, -2.0), kAnalyticsAccepted);
    EXPECT_EQ(handler->SetUserId(Text("player-7")), kAnalyticsAccepted);
    // Year 0 is accepted, but the event then goes out without a birth year, as the {} below shows.
    EXPECT_EQ(handler->SetUserBirthYear(0), kAnalyticsAccepted);
    const std::vector<std::string> queued = Queued();
    ASSERT_EQ(queued.size(), 4u);
    const std::string first = Fields(queued[0]);
    // rfind with position 0 can match only at the start, which makes it a prefix test. The
    // comparison stops before the transaction id, whose value the test cannot know.
    EXPECT_EQ(first.rfind(R"({"productid":"sword","amount":1.5,"currency":"EUR","transactionid":)", 0), 0u) << first;
    EXPECT_EQ(first.find("receipt"), std::string::npos);
    const std::string second = Fields(queued[1]);
    EXPECT_NE(second.find(R"("iap_service":true,"receipt":{"signature":"sig"}})"), std::string::npos) << second;
    EXPECT_EQ(Fields(queued[2]), R"({"custom_userid":"player-7"})");
    EXPECT_EQ(Fields(queued[3]), "{}");

    // The events file holds each record behind its flags.
    core::string lines;
    // Reads the stored records as well, because the flags are not part of the JSON text: 1 stands
    // before a transaction and 2 before a user fact.
    running->channel->records.ToLines(lines);
    const std::string text(lines.c_str(), lines.size());
    EXPECT_NE(text.find("(1){\"type\":\"transaction.v1\""), std::string::npos) << text;
    EXPECT_NE(text.find("(2){\"type\":\"userInfo.v1\""), std::string::npos) << text;

    // Ids: the top bit clear, the high word the low word without its top bit, never repeated.
    auto idOf = [](const std::string& fields) {
        // The offset 16 is the length of "transactionid": with its quotes and colon. The number
        // ends at the next comma, so another member has to follow it.
        const size_t at = fields.find("\"transactionid\":") + 16;
        return std::stoull(fields.substr(at, fields.find(',', at) - at));
    };
    const uint64_t a = idOf(first);
    const uint64_t b = idOf(second);
    EXPECT_NE(a, b);
    for (uint64_t id : {a, b})
    {
        EXPECT_EQ(id >> 63, 0u);
        // For example, a low word of 0x80000005 requires a high word of 0x00000005.
        EXPECT_EQ(id >> 32, (id & 0xFFFFFFFFu) & 0x7FFFFFFFu);
    }
}

// Scene loads are sent as custom events but must not use the hourly allowance. The limit is 2 and
// one ordinary event is sent first, so a scene event that counted would make the last send fail.
TEST_F(AnalyticsHandlerTest, ALoadedSceneWithANameAndABuildIndexIsReportedOutsideTheHour)
{
    Start(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":2}}}})");
    EXPECT_EQ(handler->SendCustomEventName(Text("first")), kAnalyticsAccepted);
    (void)Queued();
    Scene listed(1, kMemDefault, core::string("Assets/S.tovan"), core::string(), GUID(), 1);
    listed.SetName("S");
    Scene unlisted(2, kMemDefault, core::string("Assets/U.tovan"), core::string(), GUID(), -1);
    unlisted.SetName("U");
    // Has a valid build index but an empty name; the scene before it has a name but the index -1.
    // Each one lacks one of the two conditions.
    Scene unnamed(3, kMemDefault, core::string(), core::string(), GUID(), 2);
    unnamed.SetName("");
    EXPECT_TRUE(handler->SendSceneLoadEvent(listed));
    // Loading the same scene again is reported again; there is no merging of repeats.
    EXPECT_TRUE(handler->SendSceneLoadEvent(listed));
    EXPECT_FALSE(handler->SendSceneLoadEvent(unlisted));
    EXPECT_FALSE(handler->SendSceneLoadEvent(unnamed));
    const std::vector<std::string> queued = Queued();
    ASSERT_EQ(queued.size(), 2u);
    // The first 71 characters end right after the level_num key, which fixes the member order up
    // to that point. The number is checked separately below, and the value of total_levels is left
    // open.
    EXPECT_EQ(Fields(queued[0]).substr(0, 71), R"({"name":"tovan.sceneLoad","custom_params":{"level_name":"S","level_num")") << queued[0];
    EXPECT_NE(queued[0].find(R"("level_num":1,"total_levels":)"), std::string::npos) << queued[0];
    // Neither counted: the hour's second event is still free.
    EXPECT_EQ(handler->SendCustomEventName(Text("second")), kAnalyticsAccepted);
}

TEST_F(AnalyticsHandlerTest, GenderCodesBecomeLetters)
{
    Start();
    // 0 gives M and 1 gives F; any other tested code, above or below that range, gives U.
    const std::pair<int32_t, const char*> cases[] = {{0, "M"}, {1, "F"}, {2, "U"}, {-1, "U"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(handler->SetUserGender(c.first), kAnalyticsAccepted);
        // Queued moves the mark on each pass, so each code must produce exactly one new text.
        const std::vector<std::string> queued = Queued();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(Fields(queued[0]), std::string(R"({"sex":")") + c.second + "\"}");
    }
}

// Sending needs both switches, the script's and the remote one. The limit of 1 makes the final
// accepted send prove that the refused ones did not count.
TEST_F(AnalyticsHandlerTest, SwitchesVoteOnceAndAnInactiveHandlerTouchesNothing)
{
    Start(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":1}}}})");
    // Taken as a baseline, with the fixture handler's own vote already in it.
    const uint32_t votes = running->service->GetEnabledClientCount();
    handler->SetEnabled(true);
    EXPECT_EQ(running->service->GetEnabledClientCount(), votes);
    handler->SetEnabled(false);
    // The second call must not take away another vote, or the count would fall below votes - 1.
    handler->SetEnabled(false);
    EXPECT_EQ(running->service->GetEnabledClientCount(), votes - 1);
    EXPECT_EQ(handler->SendCustomEventName(Text("e")), kAnalyticsNotActive);
    EXPECT_EQ(handler->SetUserGender(0), kAnalyticsNotActive);
    EXPECT_EQ(handler->Transaction(Text("a"), Text("b"), 1.0), kAnalyticsNotActive);
    handler->SetEnabled(true);
    // The script's switch is on again here, so the refusal that follows comes from the remote
    // configuration alone.
    running->Deliver(R"({"analytics":{"enabled":false}})");
    EXPECT_EQ(handler->SendCustomEventName(Text("e")), kAnalyticsNotActive);
    EXPECT_TRUE(Queued().empty());
    running->Deliver(R"({"analytics":{"enabled":true}})");
    EXPECT_EQ(handler->SendCustomEventName(Text("e")), kAnalyticsAccepted) << "inactive sends did not use the hour";

    // A handler takes its vote back when it goes.
    TovanAnalyticsHandler* second = TOVAN_NEW(TovanAnalyticsHandler, kMemCloudService)();
    // Construction alone casts the vote; this handler is never started.
    EXPECT_EQ(running->service->GetEnabledClientCount(), votes + 1);
    second->Release();
    EXPECT_EQ(running->service->GetEnabledClientCount(), votes);
}

// Follows a handler from its creation by the manager to its release on another thread. The
// fixture's own handler stays registered throughout, so the listener counts are one higher than
// the manager's handler alone would give.
TEST_F(AnalyticsHandlerTest, TheManagerCreatesTheHandlerAtTheFirstSessionStartAndTheLastReleaseFreesIt)
{
    Start();
    testclasses::EnsureObjectModel();
    TovanAnalyticsManager* manager = NewObject<TovanAnalyticsManager>();
    SetManagerInContext(kTovanAnalyticsManagerSlot, manager);
    ASSERT_EQ(GetTovanAnalyticsManager(), manager);
    CallbackArray<int32_t, uint64_t, uint64_t>& states = GetGlobalCallbacks().didChangePlayerSession;
    // None of these three states creates a handler; state 1 below does.
    for (int32_t state : {0, 2, 3})
        states.Invoke(state, 5, 0);
    EXPECT_EQ(manager->GetHandler(), nullptr);
    states.Invoke(1, 5, 0);
    TovanAnalyticsHandler* created = manager->GetHandler();
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->IsStarted());
    states.Invoke(1, 6, 0);
    // A second session start keeps the existing handler, so a reference held by a script stays
    // valid from session to session.
    EXPECT_EQ(manager->GetHandler(), created);
    RemoteConfigRegistry* registry = running->service->GetRegistry();
    EXPECT_EQ(registry->GetListenerCount("analytics"), 2u) << "the fixture's handler and the manager's";

    // A script's reference, dropped by the collector's thread after the manager went: the stop
    // and the free wait for the main thread.
    created->AddRef();
    SetManagerInContext(kTovanAnalyticsManagerSlot, nullptr);
    DestroySingleObject(manager);
    // The manager's reference is gone and the script's remains, so the handler is still alive and
    // still subscribed to scene loads.
    EXPECT_EQ(created->GetReferenceCount(), 1);
    EXPECT_TRUE(GetGlobalCallbacks().afterLoadedSceneAwake.Contains(&TovanAnalyticsHandler::OnSceneLoaded, created));
    std::thread finalizer([created] { created->Release(); });
    // The join makes sure that the release has happened before the next check. The listener count
    // is still 2 then, because the thread has merely posted the work.
    finalizer.join();
    EXPECT_EQ(registry->GetListenerCount("analytics"), 2u);
    // Runs the posted stop on this thread. Afterwards the scene callback is gone and one listener
    // is left, that of the fixture's handler.
    running->RunPosted();
    EXPECT_FALSE(GetGlobalCallbacks().afterLoadedSceneAwake.Contains(&TovanAnalyticsHandler::OnSceneLoaded, created));
    EXPECT_EQ(registry->GetListenerCount("analytics"), 1u);
    // The destroyed manager must have left the session callback, or the next state change would
    // call into freed memory.
    EXPECT_FALSE(states.Contains(&TovanAnalyticsManager::OnSessionStateChanged, manager));
}
