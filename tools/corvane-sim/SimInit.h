#pragma once
// corvane-sim init DIR: writes a sample installation into the sandbox folder.
int RunInit(int argc, char** argv);
