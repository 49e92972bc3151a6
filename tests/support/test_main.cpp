// The main of the headless test programs: GoogleTest with the sound device
// pointed at SDL's disk driver, so no test ever reaches a real sound card.
#include <gtest/gtest.h>

#include "testsupport.h"

int main(int argc, char** argv) {
    UseHeadlessDevices();
    UseOneTestFolder();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
