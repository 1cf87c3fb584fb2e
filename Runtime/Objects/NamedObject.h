#pragma once
// The base of every asset with a name: the name is stored ("m_Name") and is the object's name.
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Transfer/ConstantString.h"

class NamedObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS(NamedObject, EditorExtension)
public:
    NamedObject(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    // Setting the current name again keeps the stored text (no allocation).
    void SetName(const char* name) override;

protected:
    ConstantString m_Name;
};
