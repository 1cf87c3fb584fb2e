/*
 * Creates a uniquely named folder, reads and writes files by paths relative to it, and deletes the
 * tree on destruction.
 */
#include "Runtime/Testing/TemporaryFolder.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TemporaryFolder::TemporaryFolder()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tovan-test-XXXXXX";
    // mkdtemp fills in the X characters in place, so it needs a writable buffer.
    char* made = mkdtemp(pattern.data());
    m_Path = made ? made : "";
}

TemporaryFolder::~TemporaryFolder()
{
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!m_Path.empty())
        std::filesystem::remove_all(m_Path, ec);
}

void TemporaryFolder::WriteFile(const std::string& relative, const std::string& bytes) const
{
    std::filesystem::path p = std::filesystem::path(m_Path) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

std::string TemporaryFolder::ReadFile(const std::string& relative) const
{
    // A file that can't be opened reads as an empty string.
    std::ifstream in(std::filesystem::path(m_Path) / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
