#pragma once
// Holds a process-wide engine object that must be made once the memory manager is up (by the
// runtime initialisers) and freed before it goes away, rather than at program load and exit.
// The holder itself is static storage; it registers its own create and destroy calls.
#include <cstdint>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/MemoryMacros.h"

enum RuntimeStaticCreation : int32_t
{
    kRuntimeStaticCreateNow = 0,
    kRuntimeStaticCreateAtInitialization = 1,
    kRuntimeStaticCreateNever = 2,
};

template<class T>
class RuntimeStatic
{
public:
    static const int32_t kAlignment = 16;

    RuntimeStatic(MemLabelIdentifier label, RuntimeStaticCreation creation, int32_t order)
        : m_Label(label)
    {
        RegisterRuntimeInitializeAndCleanup::CallbackFunction initialize = nullptr;
        if (creation == kRuntimeStaticCreateNow)
            Create();
        else if (creation == kRuntimeStaticCreateAtInitialization)
            initialize = CreateCallback;
        RegisterRuntimeInitializeAndCleanup::Register(initialize, DestroyCallback, order, this);
    }

    // Does nothing when the object exists.
    void Create()
    {
        if (m_Object == nullptr)
            m_Object = TOVAN_NEW_ALIGNED(T, m_Label, kAlignment)();
    }
    // Does nothing without an object.
    void Destroy()
    {
        TOVAN_DELETE(m_Object, m_Label);
        m_Object = nullptr;
    }

    T* Get() const { return m_Object; }

private:
    static void CreateCallback(void* self) { static_cast<RuntimeStatic*>(self)->Create(); }
    static void DestroyCallback(void* self) { static_cast<RuntimeStatic*>(self)->Destroy(); }

    T* m_Object = nullptr;
    MemLabelIdentifier m_Label;
};
