#include "Runtime/Objects/NamedObject.h"
#include <cstring>
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(NamedObject, {.persistentTypeID = 130, .isAbstract = true})

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (strcmp(m_Name.c_str(), name) == 0)
        return;
    m_Name.AssignText(name, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER_WITH_FLAGS(m_Name, kHideInEditorMask);
}

IMPLEMENT_TRANSFERS(NamedObject)
