#pragma once
// A stop the user asked for, and what must not outlive the program when it ends at once. The
// command line's Ctrl+C sets the flag; runs look at it at their safe points and long waits deep
// inside (a LibreOffice conversion) while they wait. The registers hold the child process groups
// and the private temporary folders and files made on the way, so that a second Ctrl+C, which
// ends the program at once, leaves none of them behind. What a signal handler touches here is lock-free.
#include <sys/types.h>

#include <exception>
#include <string>

namespace lorvane {

struct StopRequested : std::exception {
    const char* what() const noexcept override { return "运行已取消"; }
};

bool stopRequested();
// Whether a stop had been asked for already. Safe in a signal handler.
bool requestStop();
void clearStopRequest();

// Register slots; -1 when the register is full (what goes unregistered is then only cleaned up
// the ordinary way).
int registerChildGroup(pid_t group);
void unregisterChildGroup(int slot);
int registerTempPath(const std::string& path);
void unregisterTempPath(int slot);

// Kills the registered child groups and removes the registered paths (folders with all they
// hold) with calls that are safe in a signal handler.
void cleanUpAtOnce() noexcept;

}  // namespace lorvane
