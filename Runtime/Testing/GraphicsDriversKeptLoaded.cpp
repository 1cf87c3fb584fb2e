/*
 * Walks the loaded modules and pins those whose path marks them as a graphics driver.
 */
#include "Runtime/Testing/GraphicsDriversKeptLoaded.h"
#include <cstring>
#include <dlfcn.h>
#include <link.h>

void KeepGraphicsDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* path = info->dlpi_name;
            // RTLD_NOLOAD maps nothing new; it lets RTLD_NODELETE be added to a module already
            // loaded.
            if (path != nullptr && (std::strstr(path, "/dri/") != nullptr || std::strstr(path, "libgallium") != nullptr))
                dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
