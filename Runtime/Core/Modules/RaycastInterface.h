#pragma once
// What other subsystems ask of 3D physics' ray casts through GetRaycastInterface (null while the
// physics module is absent). The physics module derives its implementation from this class; its
// operations are added as the queries land.
class RaycastInterface
{
public:
    virtual ~RaycastInterface() = default;
};
