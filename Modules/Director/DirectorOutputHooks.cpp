#include "Modules/Director/DirectorOutputHooks.h"

namespace
{
DirectorOutputHooks s_DirectorOutputHooks;
}

DirectorOutputHooks& GetDirectorOutputHooks()
{
    return s_DirectorOutputHooks;
}
