#pragma once
// The script calls of "TovanEngine.SpriteMask".
void RegisterSpriteMaskBindings();
