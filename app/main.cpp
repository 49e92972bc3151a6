// The start function: the program takes no arguments of its own.
#include "app/soundapp.h"
#include "platform/interrupt.h"

int main(int argc, char** argv) {
    InstallInterruptCleanup();
    TSoundApp app(argc, argv);
    return app.Run();
}
