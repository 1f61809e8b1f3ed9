#pragma once
// A folder of its own for each test, removed afterwards, and whole-file reads
// and writes for the tests that work with files.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#ifdef _WIN32
#include <random>
#else
#include <unistd.h>
#endif

namespace orvane::testing {

struct Temp_Folder {
    Temp_Folder() {
#ifdef _WIN32
        // No mkdtemp: try fresh random names until one can be made.
        std::random_device random;
        for (int tries = 0; tries < 100 && Path.empty(); ++tries) {
            const auto name = std::filesystem::temp_directory_path() /
                              ("orvane-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(name, error)) Path = name;
        }
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
        if (const char* made = ::mkdtemp(pattern.data())) Path = made;
#endif
    }
    ~Temp_Folder() {
        std::error_code ignored;
        if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
    }
    Temp_Folder(const Temp_Folder&) = delete;
    Temp_Folder& operator=(const Temp_Folder&) = delete;
    std::string File(const std::string& name) const {
        return (Path / name).string();
    }
    std::filesystem::path Path;
};

// setenv and unsetenv, also where the C library has only _putenv_s.
inline int Set_Env(const char* name, const char* value) {
#ifdef _WIN32
    return ::_putenv_s(name, value);
#else
    return ::setenv(name, value, 1);
#endif
}
inline int Unset_Env(const char* name) {
#ifdef _WIN32
    return ::_putenv_s(name, "");
#else
    return ::unsetenv(name);
#endif
}

inline void Write_Text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder.
inline std::set<std::string> File_Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

inline std::string Read_Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace orvane::testing
