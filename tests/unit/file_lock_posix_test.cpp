// Files a running program keeps: the lock another process holds on them, the
// files it keeps named any way, the marks on the files themselves (any name,
// a journal beside a database), the settings file by any name; and a file of
// records that fails a write and ends with its last whole record. Processes,
// links and limits: left out of the Windows build.
#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "base/file_mark.h"
#include "base/record_file.h"
#include "support/temp_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using orvane::testing::Temp_Folder;
const auto Write = orvane::testing::Write_Text;
const auto Read = orvane::testing::Read_Text;

// A child process that runs `take` and, once it has taken what it takes (it
// keeps it: nothing in the child ends), holds it until it is killed.
template <typename Take> pid_t Hold(Take take) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const char taken = take() ? 'y' : 'n';
        if (::write(ready[1], &taken, 1) != 1) ::_exit(1);
        for (;;)
            ::pause();
    }
    char taken = 'n';
    if (child < 0 || ::read(ready[0], &taken, 1) != 1 || taken != 'y') {
        if (child > 0) ::kill(child, SIGKILL);
        return -1;
    }
    ::close(ready[0]);
    ::close(ready[1]);
    return child;
}

// A child process that holds the lock of `path` until it is killed.
pid_t Hold_Lock(const std::string& path,
                const std::vector<std::pair<std::string, std::string>>& files) {
    return Hold([&] {
        auto* lock = new Use_Lock;
        Lock_Holder holder;
        std::string reason;
        return lock->Take(path, "orvane-cli produce", files, holder, reason) ==
               Use_Lock::Taken::Yes;
    });
}

// A child process that marks each file as what it is, the log alone, until
// it is killed.
pid_t Hold_Marks(const std::vector<std::pair<std::string, Kept_As>>& files) {
    return Hold([&] {
        for (const auto& [path, what] : files) {
            std::string reason;
            if ((new File_Mark)->Take(path, what, what == Kept_As::Log, reason) !=
                File_Mark::Taken::Yes)
                return false;
        }
        return true;
    });
}

void Stop(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(Use_Lock, Keeps_Its_Files_By_Any_Name_While_Its_Holder_Runs) {
    Temp_Folder folder;
    fs::create_directory(folder.Path / "real");
    const std::string log = folder.File("real/u.csv");
    const std::string state = log + ".serial";
    Write(log, "log");
    Write(state, "state");
    fs::create_symlink("real/u.csv", folder.File("link.csv"));
    fs::create_directory_symlink("real", folder.Path / "dir");

    // Taken through a link: the lock is beside the log itself.
    const pid_t child =
        Hold_Lock(folder.File("link.csv"), {{"log", log}, {"serial-number state", state}});
    ASSERT_GT(child, 0);
    EXPECT_TRUE(fs::exists(log + ".lock"));
    const std::string who = " of a running orvane-cli produce (PID " + std::to_string(child) + ")";
    struct Case {
        std::string Path, Said;
    };
    const Case cases[] = {
        {log, log + " is the log" + who},
        {folder.File("link.csv"), folder.File("link.csv") + " is the log" + who},
        {folder.File("dir/u.csv"), folder.File("dir/u.csv") + " is the log" + who},
        {folder.File("real/../dir/./u.csv"),
         folder.File("real/../dir/./u.csv") + " is the log" + who},
        {state, state + " is the serial-number state" + who},
        {folder.File("dir/u.csv.serial"),
         folder.File("dir/u.csv.serial") + " is the serial-number state" + who},
        {log + ".lock", log + ".lock is the lock" + who},
        // beside them, but not theirs
        {folder.File("real/u.csv.bak"), ""},
        {folder.File("real/other.csv"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Held_File_Text(c.Path, ""), c.Said) << c.Path;

    // A second run is turned away and told who holds the lock.
    Use_Lock second;
    Lock_Holder holder;
    std::string reason;
    EXPECT_EQ(second.Take(folder.File("dir/u.csv"), "orvane-cli produce", {}, holder, reason),
              Use_Lock::Taken::Held);
    EXPECT_EQ(holder.Process, child);
    EXPECT_EQ(holder.Name, "orvane-cli produce");

    // A holder that was killed holds nothing: its lock file is taken over.
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(fs::exists(log + ".lock"));
    EXPECT_EQ(Held_File_Text(log, ""), "");
    ASSERT_EQ(second.Take(log, "orvane-cli produce", {{"log", log}}, holder, reason),
              Use_Lock::Taken::Yes)
        << reason;
    // The lock of this process keeps nothing from it.
    EXPECT_EQ(Held_File_Text(log, ""), "");
    second.Release();
    EXPECT_FALSE(fs::exists(log + ".lock"));
}

// A hard link, a name the file was given after it was marked, a symbolic
// link: all name the one file, which is marked; so do the journals beside a
// station database. The lock file is known by its own lock, under any name.
TEST(File_Mark, Keeps_The_File_Itself_Under_Any_Name) {
    Temp_Folder folder;
    const std::string log = folder.File("u.csv"), image = folder.File("blink.hex");
    const std::string job = folder.File("line.orvjob"), store = folder.File("station.db");
    for (const std::string& path : {log, image, job, store})
        Write(path, "data");
    Write(store + "-wal", "journal");
    fs::create_symlink("blink.hex", folder.File("link.hex"));
    const pid_t locker = Hold_Lock(log, {{"log", log}});
    ASSERT_GT(locker, 0);
    const pid_t child = Hold_Marks({{log, Kept_As::Log},
                                    {folder.File("link.hex"), Kept_As::Image},
                                    {job, Kept_As::Job_File},
                                    {store, Kept_As::Station_Database}});
    ASSERT_GT(child, 0);
    fs::create_hard_link(log, folder.File("hard.csv"));
    fs::create_hard_link(log + ".lock", folder.File("hard.lock.bin"));
    fs::rename(job, folder.File("renamed.orvjob"));
    Write(folder.File("u.csv-wal"), "not a database's");
    const std::string by = " of a running production (PID " + std::to_string(child) + ")";
    struct Case {
        std::string Path, Said;
    };
    const Case cases[] = {
        // by its name, the lock file says who runs
        {log,
         log + " is the log of a running orvane-cli produce (PID " + std::to_string(locker) + ")"},
        {folder.File("hard.csv"), folder.File("hard.csv") + " is the log" + by},
        {folder.File("hard.lock.bin"), folder.File("hard.lock.bin") +
                                           " is the lock of a running orvane-cli produce (PID " +
                                           std::to_string(locker) + ")"},
        {image, image + " is the image" + by},
        {folder.File("link.hex"), folder.File("link.hex") + " is the image" + by},
        {folder.File("renamed.orvjob"), folder.File("renamed.orvjob") + " is the job file" + by},
        {store, store + " is the station database" + by},
        {store + "-wal", store + "-wal belongs to the station database" + by},
        {store + "-shm", store + "-shm belongs to the station database" + by}, // not there yet
        {store + "-journal", store + "-journal belongs to the station database" + by},
        // beside them, but not theirs
        {job, ""},
        {folder.File("u.csv-wal"), ""},
        {store + ".bak", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Held_File_Text(c.Path, ""), c.Said) << c.Path;

    // One run to a log: a second is turned away under any name. Marks to
    // read by are shared; this process's own are said as its own (the
    // production window's files to the main window's Save), asked without
    // opening the file.
    File_Mark second, reader;
    std::string reason;
    EXPECT_EQ(second.Take(folder.File("hard.csv"), Kept_As::Log, true, reason),
              File_Mark::Taken::Held);
    EXPECT_FALSE(second.Is_Held());
    ASSERT_EQ(reader.Take(image, Kept_As::Image, false, reason), File_Mark::Taken::Yes) << reason;
    const std::string here = " of this program's running production";
    EXPECT_EQ(Held_File_Text(folder.File("link.hex"), ""),
              folder.File("link.hex") + " is the image" + here);
    reader.Release();

    // The marks go with their process.
    Stop(child);
    Stop(locker);
    for (const Case& c : cases)
        EXPECT_EQ(Held_File_Text(c.Path, ""), "") << c.Path;
    ASSERT_EQ(second.Take(folder.File("hard.csv"), Kept_As::Log, true, reason),
              File_Mark::Taken::Yes)
        << reason;
    EXPECT_EQ(Held_File_Text(log, ""), log + " is the log" + here);
    second.Release();
    EXPECT_EQ(Held_File_Text(log, ""), "");

    // A file that can't be opened is not marked, and says why.
    File_Mark none;
    EXPECT_EQ(none.Take(folder.File("none.csv"), Kept_As::Log, true, reason),
              File_Mark::Taken::Failed);
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_EQ(none.Take(folder.Path.string(), Kept_As::Image, false, reason),
              File_Mark::Taken::Failed);
}

TEST(Use_Lock, A_Lock_That_Cannot_Be_Made_Says_What_The_System_Said) {
    Temp_Folder folder;
    fs::create_directory(folder.Path / "u.csv.lock");
    struct Case {
        std::string Path, Reason;
    };
    const Case cases[] = {
        {folder.File("no/u.csv"), "No such file or directory"},
        {folder.File("u.csv"), "Is a directory"},
    };
    for (const Case& c : cases) {
        Use_Lock lock;
        Lock_Holder holder;
        std::string reason;
        EXPECT_EQ(lock.Take(c.Path, "orvane-cli produce", {}, holder, reason),
                  Use_Lock::Taken::Failed)
            << c.Path;
        EXPECT_EQ(reason, c.Reason) << c.Path;
    }
}

TEST(Held_File_Text, Names_The_Settings_File_By_Any_Name) {
    Temp_Folder folder;
    const std::string settings = folder.File("settings.kov");
    Write(settings, "[Setting]\n");
    fs::create_hard_link(settings, folder.File("hard.kov"));
    fs::create_symlink("settings.kov", folder.File("link.kov"));
    fs::create_directory(folder.Path / "sub");
    Write(folder.File("other.kov"), "[Setting]\n");
    struct Case {
        std::string Path, Settings;
        bool Held;
    };
    const Case cases[] = {
        {settings, settings, true},
        {folder.File("hard.kov"), settings, true},
        {folder.File("link.kov"), settings, true},
        {folder.File("sub/../settings.kov"), settings, true},
        {settings, folder.File("link.kov"), true},
        {folder.File("other.kov"), settings, false},
        {settings, "", false},
        // a settings file not made yet, named two ways
        {folder.File("sub/../new.kov"), folder.File("new.kov"), true},
        {folder.File("new.kov"), folder.File("newer.kov"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Held_File_Text(c.Path, c.Settings),
                  c.Held ? c.Path + " is this program's settings file" : "")
            << c.Path << " / " << c.Settings;
}

// A record the file system takes only a part of (here, a size limit on the
// process; a full disk does the same) is cut off again: the file ends with the
// last record that went in whole, and the system's reason is given.
TEST(Record_File, A_Record_That_Does_Not_Fit_Whole_Is_Cut_Off_Again) {
    Temp_Folder folder;
    const std::string path = folder.File("units.csv");
    const std::string first = "header\r\nunit 1\r\n";
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        Record_File file;
        std::string reason;
        bool ok = file.Open(path, reason) && file.Append(first, reason);
        const rlimit limit{first.size() + 10, first.size() + 10};
        ok = ok && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        const bool second = file.Append("unit 2, a line longer than the room left\r\n", reason);
        const std::string said = std::string(ok && !second ? "y" : "n") + reason;
        if (::write(result[1], said.data(), said.size()) < 0) ::_exit(1);
        ::_exit(0);
    }
    ::close(result[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    char said[200] = {};
    ASSERT_GT(::read(result[0], said, sizeof said - 1), 0);
    ::close(result[0]);
    EXPECT_EQ(std::string(said), "yFile too large");
    EXPECT_EQ(Read(path), first);
}

} // namespace
} // namespace orvane
