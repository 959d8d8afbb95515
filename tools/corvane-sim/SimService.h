#pragma once
// corvane-sim service: the "Corvane" service's process, which runs the simulated system.
int RunService(int argc, char** argv);
