#include "Modules/TovanWebRequest/WebRequestBindings.h"
void RegisterWebRequestBindings() {}
