#pragma once

#include <string>

namespace vtest {

// Creates a fresh folder with config/, data/ and runtime/ below it and points
// XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR there; removes it again.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    static const std::string& root();

private:
    std::string root_;
};

// A fresh empty folder below the test root.
std::string makeTempDir(const std::string& stem = "tmp");

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes a whole file (creating parent folders); false on failure.
bool writeFile(const std::string& path, const std::string& data);

} // namespace vtest
