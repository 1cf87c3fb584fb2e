#pragma once
// A shader program's source held as a text asset. The player never compiles it: the class exists
// so that such objects load and unload cleanly. It is stored exactly as a TextAsset ("m_Name",
// "m_Script"); the program path and its file name are never stored.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/TextAsset.h"

class CGProgram : public TextAsset
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(CGProgram, TextAsset)
public:
    CGProgram(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_ProgramPath(kMemString), m_ProgramFileName(kMemString) {}

    // The file name becomes the text after the path's last "/", the whole path without one.
    void SetProgramPath(const core::string& path);
    const core::string& GetProgramPath() const { return m_ProgramPath; }
    virtual const core::string& GetProgramFileName() const { return m_ProgramFileName; }

private:
    core::string m_ProgramPath;
    core::string m_ProgramFileName;
};
