/*
 * Builds animator controllers by filling a stored form, writing it to bytes and reading those
 * bytes into a new controller object. AddSingleClipController assembles the constant for one layer
 * and one state in a memory pool, then passes it to AddStoredController, which adds the name table
 * and does the round trip. The pool has to outlive the writing, since the stored form only points
 * into it. A separate on/off flag is kept here for callers to set and ask about.
 */
#include "tools/data-folder-builder/StoredAnimatorController.h"
#include <cstring>
#include <string>
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace databuilder
{
namespace
{
// Shared by the whole program and off until set; the functions that build controllers here do not
// look at it.
bool g_StoresAnimatorController = false;
}

uint32_t ControllerNameHash(const char* name)
{
    // The terminating zero is left out of the hash, and the name must not be null. State IDs and
    // table entries both go through this function, so equal names give equal IDs.
    return ComputeCRC32(name, std::strlen(name));
}

void SetStoresAnimatorController(bool stores) { g_StoresAnimatorController = stores; }
bool StoresAnimatorController() { return g_StoresAnimatorController; }

AnimatorController* AddStoredController(FileUnderConstruction& level, controllertest::StoredController& stored, ChainedBlockAllocator& pool,
    std::initializer_list<const char*> names, const char* what)
{
    for (const char* name : names)
        stored.m_TOS.push_back(std::make_pair(ControllerNameHash(name), core::string(name)));
    // A null constant adds no object to the level and falls through to the error below.
    AnimatorController* controller = stored.constant != nullptr ? level.Add<AnimatorController>() : nullptr;
    if (controller != nullptr)
    {
        const dynamic_array<uint8_t> bytes = controllertest::WriteStored(stored, pool);
        // Reading can succeed and still leave no usable constant, so both are checked before the
        // controller is returned.
        if (ReadObjectFromByteArray(*controller, bytes) && controller->GetControllerConstant(false) != nullptr)
            return controller;
    }
    ErrorString(("The data-folder builder cannot store " + std::string(what)).c_str());
    return nullptr;
}

AnimatorController* AddSingleClipController(FileUnderConstruction& level, AnimationClip& clip)
{
    ChainedBlockAllocator pool{kMemAnimation};
    // Zero types give an empty layout: this controller has no parameters. The default values
    // passed on below are made from the same layout so that the two agree.
    ValueArrayConstant* layout = CreateValueArrayConstantFromTypes(nullptr, 0, pool);

    StateConstant* play = AnimationNew<StateConstant>(pool);
    play->m_NameID = ControllerNameHash("Play");
    play->m_PathID = ControllerNameHash("Base Layer");
    play->m_FullPathID = ControllerNameHash("Base Layer.Play");
    play->m_Loop = false;
    // Each count is stored apart from its array and must equal the array's length. Here the one
    // index entry, 0, selects the one blend tree.
    play->m_BlendTreeCount = 1;
    play->m_BlendTreeConstantArray.Set(AnimationNewArray<OffsetPtr<BlendTreeConstant>>(pool, 1));
    play->m_BlendTreeConstantArray[0].Set(CreateSingleClipBlendTree(0, pool));
    play->m_BlendTreeConstantIndexCount = 1;
    play->m_BlendTreeConstantIndexArray.Set(AnimationNewArray<int32_t>(pool, 1));
    play->m_BlendTreeConstantIndexArray[0] = 0;

    StateMachineConstant* machine = AnimationNew<StateMachineConstant>(pool);
    machine->m_MotionSetCount = 1;
    // Index 0 is the Play state, the only one in the array.
    machine->m_DefaultState = 0;
    machine->m_StateConstantCount = 1;
    machine->m_StateConstantArray.Set(AnimationNewArray<OffsetPtr<StateConstant>>(pool, 1));
    machine->m_StateConstantArray[0].Set(play);
    LayerConstant* layer = CreateLayerConstant(0, 0, pool);

    controllertest::StoredController stored;
    stored.m_Name = clip.GetName();
    stored.constant = CreateControllerConstant(1, &layer, 1, &machine, layout, CreateValueArray(*layout, pool), pool);
    stored.m_AnimationClips.push_back(PPtr<AnimationClip>::FromInstanceID(clip.GetInstanceID()));
    // These are the same three strings hashed into the state's IDs above; a name changed in one
    // place must be changed in the other, or its ID has no entry in the table.
    return AddStoredController(level, stored, pool, {"Play", "Base Layer", "Base Layer.Play"}, "a clip's controller");
}
}
