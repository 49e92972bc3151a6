// The window tests run inside the program's own application object, so they
// see its resources, its reporters and its handling of uncaught exceptions.
// Without a platform asked for, they use Qt's offscreen one: no display is
// needed.
#include <gtest/gtest.h>

#include "app/soundapp.h"
#include "support/testsupport.h"

int main(int argc, char** argv) {
    UseHeadlessDevices();
    UseOneTestFolder();
    ::testing::InitGoogleTest(&argc, argv);
    TSoundApp app(argc, argv);
    return RUN_ALL_TESTS();
}
