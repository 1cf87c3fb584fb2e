#pragma once
// Keeps the graphics drivers loaded now (Mesa's DRI and gallium libraries) mapped for the rest of
// the process. Closing the last display or context unloads them, and what a driver keeps for its
// lifetime is then reported by the leak checker as leaked from an unknown module, which no
// suppression can name. Test code only; call it once a context exists.
void KeepGraphicsDriversLoaded();
