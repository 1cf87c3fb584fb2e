/*
 * Checks the observer list of an object: the order of calls, and what happens when observers
 * change the list while it is being walked. Each observer appends a number to a shared vector, and
 * the tests compare the whole sequence.
 */
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include <gtest/gtest.h>
#include <vector>

using namespace testclasses;

namespace
{
struct Observer
{
    std::vector<int>* calls;
    int name;
    Object* target = nullptr;
    Observer* toRemove = nullptr;
    bool removeSelf = false;
    bool addNew = false;
};

void OnEvent(void* userData, Object* sender, int32_t kind)
{
    Observer* o = static_cast<Observer*>(userData);
    // Packs observer and event kind into one number: observer 3 with kind 2 gives 32.
    o->calls->push_back(o->name * 10 + kind);
    if (o->removeSelf)
        sender->RemoveEvent(&OnEvent, o);
    if (o->toRemove)
        sender->RemoveEvent(&OnEvent, o->toRemove);
    if (o->addNew)
        sender->AddEvent(&OnEvent, o->toRemove ? o->toRemove : o);
}
}

TEST(ObjectEvents, DestructionCallsEachObserverOnceInReverseOrder)
{
    testclasses::EnsureObjectModel();
    std::vector<int> calls;
    Observer a{&calls, 1}, b{&calls, 2}, c{&calls, 3};
    TestCamera* camera = NewObject<TestCamera>();
    camera->AddEvent(&OnEvent, &a);
    camera->AddEvent(&OnEvent, &b);
    camera->AddEvent(&OnEvent, &c);
    DestroySingleObject(camera);
    // Destruction sends kind 2, and the observer added last is called first.
    EXPECT_EQ(calls, (std::vector<int>{32, 22, 12}));
}

TEST(ObjectEvents, RemovalsAndAdditionsDuringAPass)
{
    testclasses::EnsureObjectModel();
    std::vector<int> calls;
    Observer later{&calls, 1};
    Observer self{&calls, 2};
    self.removeSelf = true;
    Observer remover{&calls, 3};
    remover.toRemove = &later;
    Observer adder{&calls, 4};
    adder.addNew = true;
    TestCamera* camera = NewObject<TestCamera>();
    camera->AddEvent(&OnEvent, &later);  // called last
    camera->AddEvent(&OnEvent, &self);
    camera->AddEvent(&OnEvent, &remover);
    camera->AddEvent(&OnEvent, &adder);  // called first
    camera->InvokeEvent(0);
    // The adder's new entry is not called in this pass; the removed entry is skipped.
    EXPECT_EQ(calls, (std::vector<int>{40, 30, 20}));
    calls.clear();
    camera->InvokeEvent(1);
    // The adder is now registered twice and runs twice; only the remover is left besides.
    EXPECT_EQ(calls, (std::vector<int>{41, 41, 31}));
    EXPECT_FALSE(camera->HasEvent(&OnEvent, &self));
    camera->RemoveEvent(&OnEvent, &self); // not registered: nothing happens
    // Destruction calls the remaining observers again, so they and the vector must outlive the
    // camera.
    DestroySingleObject(camera);
}
