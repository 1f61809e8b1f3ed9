// Files replaced whole, on every system: nothing named until the file is
// complete, and saves on several threads at once. The tests that need POSIX
// (FIFOs, devices, links, permissions, processes) are in
// atomic_file_posix_test.cpp.
#include "base/atomic_file.h"
#include "support/temp_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;
using orvane::testing::Temp_Folder;
const auto Write = orvane::testing::Write_Text;
const auto Read = orvane::testing::Read_Text;
const auto Names = orvane::testing::File_Names;

// Whether this folder's file system makes files without a name (O_TMPFILE).
bool Unnamed_Files_Work(const fs::path& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#else
    (void)folder;
    return false;
#endif
}

TEST(Atomic_File, Nothing_Named_Appears_Until_The_File_Is_Complete) {
    Temp_Folder folder;
    const std::string out = folder.File("out.hex");
    Write(out, "old");
    {
        Atomic_File file;
        std::string reason;
        ASSERT_TRUE(file.Open(out, reason)) << reason;
        if (Unnamed_Files_Work(folder.Path)) {
            EXPECT_EQ(Names(folder.Path), std::set<std::string>{"out.hex"});
        }
        // never committed: the old file stays, nothing is left beside it
    }
    EXPECT_EQ(Read(out), "old");
    EXPECT_EQ(Names(folder.Path), std::set<std::string>{"out.hex"});

    std::string reason;
    ASSERT_TRUE(Write_File_Atomically(out, "new", reason)) << reason;
    EXPECT_EQ(Read(out), "new");
    const std::string fresh = folder.File("fresh.hex");
    ASSERT_TRUE(Write_File_Atomically(fresh, "first", reason)) << reason;
    EXPECT_EQ(Read(fresh), "first");
    EXPECT_EQ(Names(folder.Path), (std::set<std::string>{"fresh.hex", "out.hex"}));
}
// Boards on threads of their own save at the same time (each its own files):
// every save lands whole and leaves nothing beside its file. Under
// ThreadSanitizer (scripts/test-thread) this also shows that the saves share
// nothing unguarded.
TEST(Atomic_File, Saves_On_Several_Threads_At_Once) {
    Temp_Folder folder;
    constexpr int Threads = 4, Saves = 25;
    std::vector<std::string> failures(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            const std::string out = folder.File("board" + std::to_string(t) + ".hex");
            for (int i = 0; i < Saves; ++i) {
                // An existing file is replaced through a named temporary.
                std::string reason;
                if (!Write_File_Atomically(out, std::to_string(t) + ":" + std::to_string(i),
                                           reason))
                    failures[static_cast<std::size_t>(t)] += reason + "; ";
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::set<std::string> expected;
    for (int t = 0; t < Threads; ++t) {
        const std::string name = "board" + std::to_string(t) + ".hex";
        EXPECT_EQ(failures[static_cast<std::size_t>(t)], "") << name;
        EXPECT_EQ(Read(folder.File(name)), std::to_string(t) + ":" + std::to_string(Saves - 1));
        expected.insert(name);
    }
    EXPECT_EQ(Names(folder.Path), expected);
}

} // namespace
} // namespace orvane
