#pragma once
// Every test program runs with a home of its own: HOME and XDG_CONFIG_HOME
// point into a fresh temporary folder made when the program starts and
// removed when it ends, so nothing a test does reaches the person's
// ~/.config/orvane (the COM slots remembered, the settings file, Qt's
// settings store). The test programs' main (test_main.cpp, and the window
// tests' own) sets it up; every test starts with both variables as set there,
// also after a test that changed them.

#include <filesystem>

namespace orvane::testing {

class Isolated_Home {
  public:
    // Makes the folder and sets HOME and XDG_CONFIG_HOME; Ok() says whether
    // that worked.
    Isolated_Home();
    ~Isolated_Home();
    Isolated_Home(const Isolated_Home&) = delete;
    Isolated_Home& operator=(const Isolated_Home&) = delete;

    bool Ok() const { return !Folder_.empty(); }
    // Sets both variables to this home again.
    void Restore() const;

  private:
    std::filesystem::path Folder_;
};

// The folder of this process's Isolated_Home, empty while there is none.
const std::filesystem::path& Isolated_Home_Folder();

// Sets up the home for a gtest program: to call once in main, after
// InitGoogleTest and before anything reads the environment. Each test starts
// with the variables set as here.
void Isolate_Test_Home(Isolated_Home& home);

} // namespace orvane::testing
