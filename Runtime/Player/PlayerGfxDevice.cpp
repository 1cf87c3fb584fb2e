/*
 * Keeps the one PlayerGfxDevice the player uses and the factory that makes it. Creation goes
 * through the factory once and is a no-op while a device exists; destruction goes back through the
 * factory and clears the pointer.
 */
#include "Runtime/Player/PlayerGfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"

static PlayerGfxDevice* CreateNullDevice()
{
    return TOVAN_NEW(PlayerGfxDevice, kMemGfxDevice)();
}

static void DestroyNullDevice(PlayerGfxDevice* device)
{
    TOVAN_DELETE(device, kMemGfxDevice);
}

static PlayerGfxDeviceFactory s_Factory = {&CreateNullDevice, &DestroyNullDevice};
static PlayerGfxDevice* s_Device = nullptr;
// Only devices the factory made are destroyed through it.
static bool s_DeviceFromFactory = false;

void SetPlayerGfxDeviceFactory(const PlayerGfxDeviceFactory& factory)
{
    // A null create discards the given destroy too, so the two functions stay a matching pair.
    if (factory.create == nullptr)
        s_Factory = {&CreateNullDevice, &DestroyNullDevice};
    else
        s_Factory = factory;
}

PlayerGfxDeviceFactory GetPlayerGfxDeviceFactory()
{
    return s_Factory;
}

bool CreatePlayerGfxDevice()
{
    if (s_Device != nullptr)
        return true;
    s_Device = s_Factory.create();
    s_DeviceFromFactory = s_Device != nullptr;
    return s_Device != nullptr;
}

void DestroyPlayerGfxDevice()
{
    if (s_Device != nullptr && s_DeviceFromFactory && s_Factory.destroy != nullptr)
        s_Factory.destroy(s_Device);
    s_Device = nullptr;
    s_DeviceFromFactory = false;
}

PlayerGfxDevice* GetPlayerGfxDevicePtr()
{
    return s_Device;
}

void SetPlayerGfxDeviceForTests(PlayerGfxDevice* device)
{
    // Clears s_DeviceFromFactory as well, so the caller's device is never handed to the factory's
    // destroy.
    DestroyPlayerGfxDevice();
    s_Device = device;
}
