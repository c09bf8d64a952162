// Test entry point: the collector is initialised before any test runs.
#include <gc/gc.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    GC_INIT();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
