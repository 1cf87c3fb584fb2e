#pragma once
// An asset holding a block of text or raw bytes ("m_Script"): the length is explicit and the
// content may hold zero bytes. Script assets and compiled shader programs extend it.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/NamedObject.h"

class TextAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(TextAsset, NamedObject)
public:
    TextAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Script(kMemString) {}

    const core::string& GetScript() const { return m_Script; }
    void SetScript(const core::string& script) { m_Script.assign(script.data(), script.size()); }

private:
    core::string m_Script;
};
