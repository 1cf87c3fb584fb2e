#pragma once
// The engine's subclass of the kit's multithreaded CPU update manager, and the system it makes.
// HLRTManager frees itself through the kit allocator and makes every system an AtlasedSystem:
// a kit CPU system that reports finished output to the atlas texture set it writes into.
#include "External/GIKit/EnlightenUpdateManager.h"

struct GIAtlasTextureSet;

class AtlasedSystem final : public Enlighten::CpuSystem
{
public:
    AtlasedSystem() : Enlighten::CpuSystem(0) {}
    // Gives up the two uses the system holds of its atlas texture set.
    ~AtlasedSystem() override;
    // Commits pending outputs, then flags the irradiance and directionality textures of the
    // set for upload with has-data set to whether each output is now updated.
    void CommitOutput() override;

    // Not owned; the runtime manager takes one use of the set per output before assigning it.
    void SetAtlasTextureSet(GIAtlasTextureSet* set) { m_AtlasTextureSet = set; }
    GIAtlasTextureSet* GetAtlasTextureSet() const { return m_AtlasTextureSet; }

private:
    GIAtlasTextureSet* m_AtlasTextureSet = nullptr;
};

class HLRTManager final : public Enlighten::MultithreadCpuUpdateManager
{
public:
    HLRTManager(const Enlighten::UpdateManagerProperties& properties) : Enlighten::MultithreadCpuUpdateManager(properties, nullptr) {}
    void Release() override;
    Enlighten::CpuSystem* CreateSystemObject() override;
};

// The manager in kit memory (alignment 8), or null. The kit takes over the properties' thread
// group.
HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties);
