// The desktop program; `lorvane` starts it when given no command.
#include "OperationWindows.h"
#include "shell/Desktop.h"

int main(int argc, char** argv) {
    lorvane::registerOperationWindows();
    return runDesktop(argc, argv);
}
