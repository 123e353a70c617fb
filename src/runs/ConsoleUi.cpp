/*
 * Implements the command line's UiService. The constructor installs its own Ctrl+C handler and the
 * destructor restores the one it found. A progress line is tracked by lineShown_, so each message
 * or notice wipes it first.
 */
#include "runs/ConsoleUi.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>

#include "base/Interruption.h"

namespace lorvane::runs {

namespace {

// Saved by the constructor so the destructor can put it back.
struct sigaction previousAction;

void onInterrupt(int) {
    // The first Ctrl+C only records the request. On the second, the default action is restored and
    // the signal raised again, so the process ends as killed by SIGINT.
    if (requestStop()) {  // asked twice: stop now, taking LibreOffice and its folders along
        cleanUpAtOnce();
        signal(SIGINT, SIG_DFL);
        raise(SIGINT);
    }
}

}  // namespace

ConsoleUi::ConsoleUi(Answer questionAnswer) : questionAnswer_(questionAnswer), terminal_(::isatty(STDERR_FILENO) == 1) {
    // A stop left over from an earlier run would otherwise cancel this one at once.
    clearStopRequest();
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousAction);
}

ConsoleUi::~ConsoleUi() {
    clearProgressLine();
    sigaction(SIGINT, &previousAction, nullptr);
}

Answer ConsoleUi::message(const Message& m) {
    clearProgressLine();
    std::cerr << m.text << std::endl;
    // A message with only an OK button answers Ok. Any question gets the answer given at
    // construction.
    return m.buttons == Buttons::Ok ? Answer::Ok : questionAnswer_;
}

long long ConsoleUi::nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void ConsoleUi::showProgress(const std::string& text) {
    if (!terminal_) return;
    // "\r\033[K" returns to the start of the line and erases it, so each update replaces the last
    // one.
    std::cerr << "\r\033[K" << text << std::flush;
    lineShown_ = true;
}

void ConsoleUi::clearProgressLine() {
    // Nothing is written unless a line was shown, so output that is not a terminal never receives
    // escape codes.
    if (!lineShown_) return;
    std::cerr << "\r\033[K" << std::flush;
    lineShown_ = false;
}

bool ConsoleUi::cancelRequested() { return stopRequested(); }

}  // namespace lorvane::runs
