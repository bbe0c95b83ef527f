#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace testing_support {

struct RegisteredTest {
    const char *name;
    std::function<std::unique_ptr<QObject>()> make;
};

std::vector<RegisteredTest> &registeredTests();

struct TestRegistrar {
    TestRegistrar(const char *name, std::function<std::unique_ptr<QObject>()> make)
    {
        registeredTests().push_back({name, std::move(make)});
    }
};

} // namespace testing_support

// Registers a QTest class; CMake turns each registration into its own CTest entry,
// run as `test_<area> --class <Class>`. Write it at the start of a line.
#define KORVELIN_TEST(Class)                                                     \
    static const ::testing_support::TestRegistrar korvelinTestRegistrar_##Class( \
        #Class, [] { return std::unique_ptr<QObject>(new Class); });
