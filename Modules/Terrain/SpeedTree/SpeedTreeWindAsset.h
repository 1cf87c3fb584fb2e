#pragma once
// The asset that holds a SpeedTree tree's wind: one wind by value, listed with the SpeedTree wind
// manager from its awakening until its clean-up.
#include "Modules/Terrain/SpeedTree/SpeedTreeWind.h"
#include "Runtime/Objects/NamedObject.h"

class SpeedTreeWindAsset final : public NamedObject
{
    DECLARE_OBJECT_CLASS(SpeedTreeWindAsset, NamedObject)
public:
    SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    SpeedTreeWind m_Wind;
};
