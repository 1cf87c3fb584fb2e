#pragma once
// The project-wide graphics settings, one of the global managers of "globalgamemanagers"
// (manager slot 6). For now only the class itself: the global managers cannot load without it.
// Its stored settings join it with the lighting work.
#include "Runtime/Objects/GameManager.h"

class GraphicsSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(GraphicsSettings, GlobalGameManager)
public:
    using Super::Super;
};
