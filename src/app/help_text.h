#pragma once

#include <string>

// The program notes (`redme`) shown in the log pane at start-up.
std::string help_text();
