#pragma once
// A reference to an engine object by instance id, typed by the class it may point to. It is
// resolved through the id map on each dereference, loading the object from its file on demand.
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(kInstanceIDNone) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : kInstanceIDNone) {}
    static PPtr FromInstanceID(InstanceID id) { PPtr p; p.m_InstanceID = id; return p; }

    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID id) { m_InstanceID = id; }

    // The object, or null when it is gone, cannot be loaded or is not a T.
    T* Get() const
    {
        Object* o = DereferenceInstanceID(m_InstanceID);
        return o != nullptr && o->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(o) : nullptr;
    }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    bool IsNull() const { return m_InstanceID == kInstanceIDNone; }

    bool operator==(const PPtr& o) const { return m_InstanceID == o.m_InstanceID; }
    bool operator!=(const PPtr& o) const { return m_InstanceID != o.m_InstanceID; }
    bool operator<(const PPtr& o) const { return m_InstanceID < o.m_InstanceID; }

private:
    InstanceID m_InstanceID;
};
