/*
 * Gives a test program a private home folder and points the environment at it. The constructor
 * takes over a Temp_Folder's directory, publishes it through Current_Folder and calls Restore,
 * which a gtest listener then repeats as each test starts. The listener keeps a reference, so the
 * home must outlive the test run.
 */
#include "support/isolated_home.h"

#include "support/temp_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>

namespace orvane::testing {

namespace fs = std::filesystem;

namespace {

fs::path& Current_Folder() {
    static fs::path folder;
    return folder;
}

// Before each test: the variables as the home set them, whatever the test
// before did with them.
class Restore_Home : public ::testing::EmptyTestEventListener {
  public:
    explicit Restore_Home(const Isolated_Home& home) : Home_(home) {}
    void OnTestStart(const ::testing::TestInfo&) override { Home_.Restore(); }

  private:
    const Isolated_Home& Home_;
};

} // namespace

Isolated_Home::Isolated_Home() {
    Temp_Folder made;
    if (made.Path.empty()) return;
    std::error_code error;
    fs::create_directory(made.Path / "home", error);
    if (!error) fs::create_directory(made.Path / "config", error);
    // Returning before Folder_ is set leaves Ok() false, and made's destructor deletes the
    // half-built folder.
    if (error) return;
    Folder_ = made.Path;
    made.Path.clear(); // kept until this home ends
    Current_Folder() = Folder_;
    Restore();
}

Isolated_Home::~Isolated_Home() {
    if (Folder_.empty()) return;
    // Another home may have published its folder since, so only this one's own entry is withdrawn.
    if (Current_Folder() == Folder_) Current_Folder().clear();
    std::error_code ignored;
    fs::remove_all(Folder_, ignored);
}

void Isolated_Home::Restore() const {
    if (Folder_.empty()) return;
    Set_Env("HOME", (Folder_ / "home").string().c_str());
    Set_Env("XDG_CONFIG_HOME", (Folder_ / "config").string().c_str());
}

const fs::path& Isolated_Home_Folder() {
    return Current_Folder();
}

void Isolate_Test_Home(Isolated_Home& home) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Restore_Home(home));
}

} // namespace orvane::testing
