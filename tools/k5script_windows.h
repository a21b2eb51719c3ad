#pragma once
// k5script --windows: see k5script.cpp.
#include <cstdio>
#include <string>

int runScriptWindows(int argc, char** argv);

// Writes text to the stream a line at a time, each line after the prefix (the file's number when
// several run); flushed when asked, so that lines from several threads arrive whole and in order.
void writeLines(std::FILE* stream, const std::string& prefix, const std::string& text, bool flush = true);
