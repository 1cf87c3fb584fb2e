#pragma once
// The common base of the components that take part in the mix from a game object: sources and
// listeners. It stores nothing of its own; each concrete class joins and leaves its own manager.
#include "Runtime/Objects/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
};
