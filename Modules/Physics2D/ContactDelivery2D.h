#pragma once
// Delivers the reports of one contact processing as collision and trigger messages: to each
// collider's game object and then, when it sits elsewhere, its rigid body's. Immediate
// destruction is refused for the whole delivery; every delivery resolves the report's objects
// again by id and skips those that are gone.
#include "Modules/Physics2D/Contacts2D.h"

void SendContactMessages(dynamic_array<ContactReport2D>& reports);
