#pragma once
// A production job kept in a file (JOB.orvjob): everything a run needs, so an
// operator runs the image, chip, steps and serial numbers an engineer chose
// and nothing else. Plain "key = value" lines a person can read and diff;
// unknown keys and bad values are refused naming the line; the image is
// checked against the size and checksum recorded when the job was made.

#include "production/plan.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::production {

// The newest job format this program reads and the one it writes.
inline constexpr int Job_Format = 1;

struct Job_File {
    std::string Chip;              // an offered chip ("AT89S52")
    std::string Image;             // as written in the file; relative to the job's folder
    std::uintmax_t Image_Size = 0; // bytes of the image file
    // The file's checksum: the CRC-32 of the image file's bytes, which locks
    // the job to the file it was made with. Not the image's CRC-32 a report
    // shows (Crc_Over, of the code from 0000 to its last data address).
    std::uint32_t Image_Crc32 = 0;
    std::string Format = "hex"; // "hex" or "bin"
    Step_Set Steps;             // in running order; at least one
    int Lock_Level = 0;         // 1 to 3 with the lock step; 0 without it
    std::string Serial;         // ADDR:LEN:START[:STEP][:FORMAT], or empty
    bool Serial_Overwrite = false;
    std::string Log; // the unit log; relative to the job's folder
    // The station database in place of the log ("postgresql://line@db/prod"),
    // or empty; never with a password.
    std::string Store;
    long Count = 0;   // units to pass; 0: until stopped
    std::string Note; // free text, one line
    bool operator==(const Job_File&) const = default;
};

// The job's text, as Write_Job_File writes it.
std::string Job_File_Text(const Job_File& job);
// Reads a job's text. False with "line N: why" (or why, for the whole file)
// when a line is not "key = value", a key is unknown or given twice, a value
// is bad, a needed key is missing, or the job is of a newer format.
bool Parse_Job_File(std::string_view text, Job_File& job, std::string& error);

// Whether the text is a job's, sound or not: it has a "format" line. A job
// made again replaces such a file, and no other.
bool Is_Job_Text(std::string_view text);

// The file at `path`, read and parsed; errors name the file.
bool Read_Job_File(const std::string& path, Job_File& job, std::string& error);
// Writes `job` to `path` atomically.
bool Write_Job_File(const std::string& path, const Job_File& job, std::string& error);

// `path`, as given from the working folder, as a job at `job_path` keeps
// it: from the job's folder when it lies in it, else absolute.
std::string Path_In_Job(const std::string& job_path, const std::string& path);

// A path of the job (its image or log) as a run uses it: a relative one is
// taken from the folder of the job file at `job_path`.
std::string Job_Path(const std::string& job_path, const std::string& path);

// The job for `image_path`: its size and checksum read from the file now.
bool Record_Image(Job_File& job, const std::string& image_path, std::string& error);

// Checks the job against what is on disk now and makes its plan: the chip is
// offered, the steps read back what they write (Check_Read_Back), the image
// file is there with the recorded size and checksum ("the image changed since
// the job was made: file checksum 1A2B3C4D recorded, 5E6F7081 now"), it reads
// as an image that fits the chip, the steps and the lock level go together,
// and the serial field fits (Check_Serial_Field). False with why; nothing is
// opened but the image file.
bool Plan_Job(const Job_File& job, const std::string& job_path, Plan& plan, Serial_Field& field,
              std::string& error);

} // namespace orvane::production
