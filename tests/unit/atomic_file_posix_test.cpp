// Files read whole (regular files only, up to a size) and files replaced whole
// (through links, keeping permissions, never over a device, no debris, a
// crash at the rename): the parts that need POSIX, left out of the Windows
// build.
#include "base/atomic_file.h"
#include "support/temp_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using orvane::testing::Temp_Folder;
const auto Write = orvane::testing::Write_Text;
const auto Read = orvane::testing::Read_Text;
const auto Names = orvane::testing::File_Names;

int Mode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return static_cast<int>(info.st_mode & 07777);
}
TEST(Read_Whole_File, Takes_Only_Regular_Files_Up_To_The_Limit) {
    Temp_Folder folder;
    const std::string fifo = folder.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string exact = folder.File("exact");
    Write(exact, std::string(100, 'x'));
    const std::string over = folder.File("over");
    Write(over, std::string(101, 'x'));
    const std::string huge = folder.File("huge");
    { std::ofstream(huge) << ""; }
    fs::resize_file(huge, Default_Read_Limit + 1); // sparse: takes no room

    struct Case {
        std::string Path;
        std::uintmax_t Limit;
        bool Ok;
        std::string Reason;
    };
    const Case cases[] = {
        {exact, 100, true, ""},
        {over, 100, false, "File too large: 101 bytes, more than 100 bytes"},
        {huge, Default_Read_Limit, false, "File too large: 16777217 bytes, more than 16 MB"},
        // a FIFO would block in open(); /dev/zero would never end
        {fifo, Default_Read_Limit, false, "Not a regular file (a FIFO)"},
        {"/dev/zero", Default_Read_Limit, false, "Not a regular file (a character device)"},
        {folder.Path.string(), Default_Read_Limit, false, "Is a directory"},
        {folder.File("missing"), Default_Read_Limit, false, "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string content = "before", reason;
        EXPECT_EQ(Read_Whole_File(c.Path, content, reason, c.Limit), c.Ok) << c.Path;
        EXPECT_EQ(reason, c.Reason) << c.Path;
        EXPECT_EQ(content, c.Ok ? std::string(100, 'x') : "before") << c.Path;
    }
}
TEST(Atomic_File, Removes_Temporaries_Whose_Writer_Is_Gone) {
    Temp_Folder folder;
    const std::string out = folder.File("out.hex");
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = "out.hex.tmp-" + std::to_string(child) + "-0123456789ab";
    const std::string live = "out.hex.tmp-" + std::to_string(::getppid()) + "-0123456789ab";
    const std::string other = "other.hex.tmp-" + std::to_string(child) + "-0123456789ab";
    for (const auto& name : {dead, live, other})
        Write(folder.File(name), "debris");

    std::string reason;
    ASSERT_TRUE(Write_File_Atomically(out, "new", reason)) << reason;
    EXPECT_EQ(Names(folder.Path), (std::set<std::string>{"out.hex", live, other}));
}

TEST(Atomic_File, Writes_Through_Links_And_Keeps_Permissions) {
    Temp_Folder folder;
    fs::create_directory(folder.Path / "real");
    const std::string target = folder.File("real/image.hex");
    Write(target, "old");
    ::chmod(target.c_str(), 0640);
    const std::string link = folder.File("link.hex");
    fs::create_symlink("real/image.hex", link);
    const std::string chain = folder.File("chain.hex");
    fs::create_symlink("link.hex", chain);

    std::string reason;
    Atomic_File file;
    ASSERT_TRUE(file.Open(chain, reason)) << reason;
    EXPECT_EQ(file.Target(), (folder.Path / "real/image.hex").string());
    ASSERT_TRUE(file.Commit("new", reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(chain));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Mode(target), 0640);
    EXPECT_EQ(Names(folder.Path / "real"), std::set<std::string>{"image.hex"});

    // A link to nothing yet: its target is created.
    const std::string dangling = folder.File("dangling.hex");
    fs::create_symlink("real/later.hex", dangling);
    ASSERT_TRUE(Write_File_Atomically(dangling, "later", reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(Read(folder.File("real/later.hex")), "later");

    const std::string loop = folder.File("loop.hex");
    fs::create_symlink("loop.hex", loop);
    EXPECT_FALSE(Write_File_Atomically(loop, "x", reason));
    EXPECT_EQ(reason, "Too many levels of symbolic links");
}

TEST(Atomic_File, Never_Replaces_What_Is_Not_A_Regular_File) {
    Temp_Folder folder;
    const std::string fifo = folder.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string to_device = folder.File("null.hex");
    fs::create_symlink("/dev/null", to_device);
    const std::string sub = folder.File("sub");
    fs::create_directory(sub);

    struct Case {
        std::string Path, Reason;
    };
    const Case cases[] = {
        {"/dev/null", "Not a regular file (a character device)"},
        {to_device, "Not a regular file (a character device)"},
        {fifo, "Not a regular file (a FIFO)"},
        {sub, "Is a directory"},
        {folder.File("no/such/folder.hex"), "No such file or directory"},
        {"", "No file name"},
    };
    for (const auto& c : cases) {
        Atomic_File file;
        std::string reason;
        EXPECT_FALSE(file.Open(c.Path, reason)) << c.Path;
        EXPECT_EQ(reason, c.Reason) << c.Path;
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink(to_device));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Names(folder.Path), (std::set<std::string>{"null.hex", "pipe", "sub"}));

    if (::geteuid() != 0) {
        // A file its owner made read-only is refused (root may write anything).
        const std::string locked = folder.File("locked.hex");
        Write(locked, "keep");
        ::chmod(locked.c_str(), 0444);
        std::string reason;
        EXPECT_FALSE(Write_File_Atomically(locked, "new", reason));
        EXPECT_EQ(reason, "Permission denied");
        EXPECT_EQ(Read(locked), "keep");
    }
}
// A save killed at a known moment: a child process saves through the system's
// calls, stopping itself (SIGSTOP) just before or just after the one step that
// puts the complete file in place (the rename over the target, or the name
// given to a file that had none), and the parent kills it there. Before that
// step the old file is as it was (a file that did not exist still does not);
// after it the new file is there whole. Whatever the kill leaves beside the
// target, the next save removes.
class Stopping_Calls final : public Save_Calls {
  public:
    Stopping_Calls(std::string target, bool after) : Target_(std::move(target)), After_(after) {}
    std::error_code Write(int handle, std::string_view content) override {
        return System().Write(handle, content);
    }
    std::error_code Flush(int handle) override { return System().Flush(handle); }
    std::error_code Name(int handle, const std::string& name) override {
        if (name != Target_) return System().Name(handle, name);
        return Stopping([&] { return System().Name(handle, name); });
    }
    std::error_code Rename(const std::string& from, const std::string& to) override {
        return Stopping([&] { return System().Rename(from, to); });
    }
    std::error_code Close(int handle) override { return System().Close(handle); }

  private:
    static Save_Calls& System() { return System_Save_Calls(); }
    template <class Call> std::error_code Stopping(Call call) {
        if (!After_) ::raise(SIGSTOP);
        const std::error_code error = call();
        if (After_) ::raise(SIGSTOP);
        return error;
    }
    std::string Target_;
    bool After_;
};

TEST(Atomic_File, A_Save_Killed_Around_The_Rename_Leaves_The_Old_File_Or_The_Whole_New_One) {
    // Large enough that a part of it would show.
    std::string content;
    for (int i = 0; content.size() < 1024 * 1024; ++i)
        content += ":10" + std::to_string(i) + "\r\n";
    struct Case {
        const char* Name;
        bool After;           // the stop comes after the step, else before it
        bool Old_File;        // a file is there to be replaced
        const char* Expected; // what the target holds after the kill; null for no file
    };
    const Case cases[] = {
        {"replacing, before the rename", false, true, "old"},
        {"replacing, after the rename", true, true, nullptr},
        {"new file, before it is named", false, false, ""},
        {"new file, after it is named", true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Temp_Folder folder;
        const std::string out = folder.File("out.hex");
        if (c.Old_File) Write(out, "old");

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Stopping_Calls calls(out, c.After);
            std::string reason;
            Write_File_Atomically(out, content, reason, calls);
            ::_exit(3); // never stopped: the parent sees an exit, not a stop
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        const bool stopped = WIFSTOPPED(status);
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(stopped) << "the save never reached the moment";

        // The target: the old file, or the whole new one, never a part.
        if (c.Expected == nullptr)
            EXPECT_EQ(Read(out), content);
        else if (*c.Expected == '\0')
            EXPECT_FALSE(fs::exists(out));
        else
            EXPECT_EQ(Read(out), c.Expected);
        // Beside it at most the killed save's temporary, by its process.
        const std::string own = "out.hex.tmp-" + std::to_string(child) + "-";
        for (const std::string& name : Names(folder.Path))
            EXPECT_TRUE(name == "out.hex" || name.rfind(own, 0) == 0) << name;

        std::string reason;
        ASSERT_TRUE(Write_File_Atomically(out, "next", reason)) << reason;
        EXPECT_EQ(Read(out), "next");
        EXPECT_EQ(Names(folder.Path), std::set<std::string>{"out.hex"});
    }
}

} // namespace
} // namespace orvane
