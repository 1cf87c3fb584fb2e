#pragma once
// The UI canvas module's service as the module registry holds it (GetCanvasInterface, null while
// the module is absent). The canvas manager derives from it; no other subsystem asks anything of
// it yet.

class CanvasInterface
{
public:
    virtual ~CanvasInterface() = default;
};
