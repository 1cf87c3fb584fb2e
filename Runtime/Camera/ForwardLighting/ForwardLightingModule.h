#pragma once

// Connects forward lighting to render-node preparation.
void InstallForwardLighting();
void RemoveForwardLighting();
