// The main of every gtest program but the window tests (gui_main.cpp): each
// runs in a home of its own (isolated_home.h).
#include "support/isolated_home.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    orvane::testing::Isolated_Home home;
    if (!home.Ok()) {
        std::fprintf(stderr, "no temporary folder for the test's home\n");
        return 1;
    }
    orvane::testing::Isolate_Test_Home(home);
    return RUN_ALL_TESTS();
}
