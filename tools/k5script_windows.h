#pragma once
// k5script --windows: see k5script.cpp.
int runScriptWindows(int argc, char** argv);
