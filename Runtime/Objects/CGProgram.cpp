/*
 * Keeps a program path and the file name cut from it in step.
 */
#include "Runtime/Objects/CGProgram.h"

IMPLEMENT_OBJECT_CLASS(CGProgram, {.persistentTypeID = 109})

void CGProgram::SetProgramPath(const core::string& path)
{
    if (&path != &m_ProgramPath)
        m_ProgramPath.assign(path.data(), path.size());
    size_t start = m_ProgramPath.size();
    // "a/b.cg" stops at 2 and gives "b.cg"; "a/" gives an empty name.
    while (start > 0 && m_ProgramPath[start - 1] != '/')
        --start;
    m_ProgramFileName.assign(m_ProgramPath.data() + start, m_ProgramPath.size() - start);
}
