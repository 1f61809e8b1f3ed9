// Files replaced whole, on every system: nothing named until the file is
// complete, saves on several threads at once, and a save whose step fails. The tests that need
// POSIX (FIFOs, devices, links, permissions, processes) are in atomic_file_posix_test.cpp.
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

// The system's calls with one step failing as a full disk, a failing disk or
// a refused rename makes it fail; a write that fails has written half first.
enum class Step { None, Write, Flush, Name, Rename };

class Failing_Calls final : public Save_Calls {
  public:
    Failing_Calls(Step step, std::errc error) : Step_(step), Error_(std::make_error_code(error)) {}
    std::error_code Write(int handle, std::string_view content) override {
        if (Step_ != Step::Write) return System().Write(handle, content);
        System().Write(handle, content.substr(0, content.size() / 2));
        return Error_;
    }
    std::error_code Flush(int handle) override {
        return Step_ == Step::Flush ? Error_ : System().Flush(handle);
    }
    std::error_code Name(int handle, const std::string& name) override {
        return Step_ == Step::Name ? Error_ : System().Name(handle, name);
    }
    std::error_code Rename(const std::string& from, const std::string& to) override {
        return Step_ == Step::Rename ? Error_ : System().Rename(from, to);
    }
    std::error_code Close(int handle) override { return System().Close(handle); }

  private:
    static Save_Calls& System() { return System_Save_Calls(); }
    Step Step_;
    std::error_code Error_;
};

// A save whose write, flush or rename fails says what the system said and
// leaves the old file (or no file) and nothing beside it; the next save goes
// through. A file made without a name that can't be named is written again
// under a name of its own.
TEST(Atomic_File, A_Failing_Step_Says_Why_And_Leaves_The_Old_File) {
    std::string content;
    for (int i = 0; content.size() < 256 * 1024; ++i)
        content += ":10" + std::to_string(i) + "\r\n";
    struct Case {
        const char* Name;
        Step Fails;
        std::errc Error;
        bool Saved;
    };
    const Case cases[] = {
        {"the disk is full", Step::Write, std::errc::no_space_on_device, false},
        {"the flush fails", Step::Flush, std::errc::io_error, false},
        {"the rename is refused", Step::Rename, std::errc::permission_denied, false},
        {"the unnamed file can't be named", Step::Name, std::errc::operation_not_permitted, true},
    };
    for (const Case& c : cases) {
        for (const bool replacing : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (replacing ? ", replacing" : ", a new file"));
            Temp_Folder folder;
            const std::string out = folder.File("out.hex");
            if (replacing) Write(out, "old");
            Failing_Calls calls(c.Fails, c.Error);
            std::string reason;
            const bool saved = Write_File_Atomically(out, content, reason, calls);
            // A new file is named as it is put in place: no rename to refuse.
            const bool renamed = replacing || !Unnamed_Files_Work(folder.Path);
            if (c.Saved || (c.Fails == Step::Rename && !renamed)) {
                EXPECT_TRUE(saved) << reason;
                EXPECT_EQ(Read(out), content);
            } else {
                EXPECT_FALSE(saved);
                EXPECT_EQ(reason, std::make_error_code(c.Error).message());
                if (replacing)
                    EXPECT_EQ(Read(out), "old");
                else
                    EXPECT_FALSE(fs::exists(out));
            }
            EXPECT_EQ(Names(folder.Path), replacing || saved ? std::set<std::string>{"out.hex"}
                                                             : std::set<std::string>{});
            ASSERT_TRUE(Write_File_Atomically(out, "next", reason)) << reason;
            EXPECT_EQ(Read(out), "next");
            EXPECT_EQ(Names(folder.Path), std::set<std::string>{"out.hex"});
        }
    }
}

} // namespace
} // namespace orvane
