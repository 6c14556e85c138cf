#pragma once

#include <windows.h>

#include <string>

// Windows only: the tests' other program, windows_test_child.exe.
namespace orvanta::testing {

// The folder of the running test program, where the built programs stand.
std::string own_folder();

// A started windows_test_child, ended and closed when it goes.
struct Child {
    PROCESS_INFORMATION process{};
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();
};

// Starts windows_test_child with the arguments and waits for it to write
// marker; false when it cannot start, or ends or takes a minute first.
bool start_child(Child& child, const std::string& arguments, const std::string& marker);

}  // namespace orvanta::testing
