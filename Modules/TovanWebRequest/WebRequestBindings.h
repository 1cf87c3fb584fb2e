#pragma once
// The script calls of TovanWebRequest, its upload and download handlers, and the managed redirect
// resolver ("TovanEngineInternal.WebRequestUtils.RedirectTo").
void RegisterWebRequestBindings();
