#pragma once
// Script entries of GUIElement, GUITexture and GUILayer. They join the scripting runtime's table
// once its core calls are registered, since the GUI classes sit above the scripting bridge.
void RegisterGUIElementBindings();
