// The start function: the program takes no arguments of its own.
#include "app/soundapp.h"

int main(int argc, char** argv) {
    TSoundApp app(argc, argv);
    return app.Run();
}
