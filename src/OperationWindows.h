#pragma once
// The operations of the desktop program, each registering its main-window button, its road
// and its examples in the shell's table (shell/Operations.h). Adding an operation: its
// windows' register function, and one line here.
namespace lorvane {

// Registers every operation once; later calls do nothing.
void registerOperationWindows();

}  // namespace lorvane
