#pragma once
// The player's dealings with other processes on the desktop: the single-instance lock, launching
// programs and opening files and URLs with the desktop's default handler ("xdg-open"). Programs
// are always started from an argument list, never through a shell.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

// An exclusive lock on the file "Lock" in a folder (start-up uses the prefs folder). The lock
// goes with the process; the empty file stays. Children never inherit it.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const core::string& folder);
    virtual ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Tries to take the lock: true only when another process holds it. When the file could not
    // be opened or locking fails for another reason, the failure is printed and the player runs
    // on as the only instance (false).
    bool IsAlreadyRunning();
    const core::string& GetPath() const { return m_Path; }

private:
    core::string m_Path;
    int m_FileDescriptor = -1;
};

enum LaunchQuoting : int32_t
{
    kPassArgumentsUnchanged = 0,
    kWrapArgumentsInQuotes = 1,   // each argument arrives wrapped in double quotes
};

enum LaunchWait : int32_t
{
    kDontWaitForExit = 0,   // the child runs on its own and is reaped when it ends
    kWaitForExit = 1,
};

// Starts the program (searched in "PATH" when it holds no '/') with the arguments. False, with
// "Error: execv(%s): %s" logged, when it cannot be started.
[[nodiscard]] bool LaunchApplication(const core::string& program, const dynamic_array<core::string>& arguments, LaunchQuoting quoting, LaunchWait wait);
// LaunchApplication(program, [path]); a path that begins with '-' is passed as "./-..." so that
// it cannot read as an option.
[[nodiscard]] bool OpenWithProgram(const core::string& path, const core::string& program);
// OpenWithProgram(path, "xdg-open").
[[nodiscard]] bool OpenWithDefaultProgram(const core::string& path);
core::string GetDefaultOpenCommand();
// Hands the URL to "xdg-open" and returns at once. A URL that begins with '-' would be read as
// an option of the opener and is refused with an error.
void OpenURL(const core::string& url);
