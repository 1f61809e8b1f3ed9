/*
 * Finds the processes that hold a device by reading /proc. Device_Holder looks for a flock first
 * and walks the open descriptors of other processes only when it finds none. Both searches compare
 * stat values, not names, so a device opened under another name still matches. On Windows the
 * answer is always empty.
 */
#include "qtport/device_holder.h"

#ifndef _WIN32
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace orvane {

#ifndef _WIN32
namespace {

// "PID 1234, orvane-cli"
std::string Process_Text(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return "PID " + std::to_string(pid) + (name.empty() ? "" : ", " + name);
}

// The process whose flock is on the device, as /proc/locks lists it
// ("2: FLOCK  ADVISORY  WRITE 1234 00:1a:5 0 EOF": the device of the file
// system in hex, then the inode), or 0.
long Flock_Holder(const struct stat& device) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, kind, mode, access, where;
        long pid = 0;
        // A process still waiting for a lock has "->" in place of the kind, so its line is passed
        // over.
        if (!(words >> number >> kind >> mode >> access >> pid >> where) || kind != "FLOCK")
            continue;
        unsigned major_number = 0, minor_number = 0;
        unsigned long inode = 0;
        // The fields name the file system that holds the device node, hence st_dev and not
        // st_rdev: "00:1a:5" reads as major 0, minor 26, inode 5.
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &major_number, &minor_number, &inode) == 3 &&
            major_number == major(device.st_dev) && minor_number == minor(device.st_dev) &&
            inode == device.st_ino && pid > 0)
            return pid;
    }
    return 0;
}

// The other processes that have the device open, as /proc/PID/fd shows
// them.
std::vector<long> Openers_Of(const struct stat& device) {
    std::vector<long> found;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return found;
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only names that are wholly a number are processes: "self" gives 0 and is skipped. This
        // process is left out too.
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        const std::string fds = "/proc/" + std::string(entry->d_name) + "/fd";
        DIR* open_files = ::opendir(fds.c_str());
        // Another user's process, or one that has just ended, can't be listed and is passed over.
        if (open_files == nullptr) continue;
        while (const dirent* fd = ::readdir(open_files)) {
            // stat follows the descriptor's link to the open file; st_rdev is the number of the
            // device itself, the same through any node. The break below lists a process once,
            // however often it has the device open.
            struct stat st {};
            if (fd->d_name[0] != '.' && ::stat((fds + "/" + fd->d_name).c_str(), &st) == 0 &&
                S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev) {
                found.push_back(pid);
                break;
            }
        }
        ::closedir(open_files);
    }
    ::closedir(processes);
    return found;
}

} // namespace

std::string Device_Holder(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return {};
    if (const long pid = Flock_Holder(st); pid != 0) return Process_Text(pid);
    std::string holders;
    for (const long pid : Openers_Of(st))
        holders += (holders.empty() ? "" : "; ") + Process_Text(pid);
    return holders;
}
#else
std::string Device_Holder(const std::string&) {
    return {};
}
#endif

} // namespace orvane
