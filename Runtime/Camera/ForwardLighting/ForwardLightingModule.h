#pragma once

// Connects forward lighting to the forward loop and to render-node preparation.
void InstallForwardLighting();
void RemoveForwardLighting();
