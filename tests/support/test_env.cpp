/*
 * Sets up a temporary root folder for each test process, along with small file helpers. The
 * TestEnv constructor creates the root with mkdtemp, makes config, data and runtime folders with
 * mode 0700 and points the XDG variables at them. The destructor removes the tree unless
 * VTEST_KEEP is set. makeTempDir builds on g_root, so a TestEnv must exist before it is called.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vtest {

namespace {
// The numbers from g_counter keep repeated stems apart, giving "reg-1", "reg-2" and so on below
// the root.
std::string g_root;
int g_counter = 0;
} // namespace

TestEnv::TestEnv() {
    std::string base = fs::temp_directory_path().string() + "/vtest-XXXXXX";
    // mkdtemp replaces the XXXXXX in the buffer itself, so it needs a writable string.
    if (!mkdtemp(base.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = base;
    g_root = root_;
    for (const char* sub : {"config", "data", "runtime"}) {
        fs::create_directories(root_ + "/" + sub);
        // create_directories applies the umask, so the mode is set explicitly afterwards.
        chmod((root_ + "/" + sub).c_str(), 0700);
    }
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
}

TestEnv::~TestEnv() {
    if (std::getenv("VTEST_KEEP"))
        return;
    std::error_code ec;
    fs::remove_all(root_, ec);
}

const std::string& TestEnv::root() { return g_root; }

std::string makeTempDir(const std::string& stem) {
    std::string dir = g_root + "/" + stem + "-" + std::to_string(++g_counter);
    fs::create_directories(dir);
    return dir;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool writeFile(const std::string& path, const std::string& data) {
    std::error_code ec;
    // A failure to create the folders is ignored here; it then shows up as a failed stream below.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    return static_cast<bool>(out);
}

} // namespace vtest
