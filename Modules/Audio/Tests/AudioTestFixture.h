#pragma once
// An AudioManager in its slot whose sound system mixes offline: blocks are mixed only when a
// test asks, so clocks and traces are the same on every machine.
#include <gtest/gtest.h>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace audiotests
{
class AudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        SoundKit::ClearFaults();
        AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
        manager = NewObject<AudioManager>();
        manager->Reset();
        SetManagerInContext(kAudioManagerSlot, manager);
    }
    void TearDown() override
    {
        SoundKit::ClearFaults();
        if (manager)
            DestroySingleObject(manager);
        AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_AUTODETECT);
    }
    void Start() { manager->AwakeFromLoad(kDefaultAwakeFromLoad); }
    void MixBlocks(int blocks) { ASSERT_EQ(manager->GetFMODSystem()->mixBlocks(blocks, nullptr), SoundKit::OK); }

    AudioManager* manager = nullptr;
};
} // namespace audiotests
