#pragma once
// What a production run does, and what is checked before any port opens: the
// serial-number field against the chip, the steps and the image file; the
// unit log; the serial-number state a last run left.

#include "base/binary_image.h"
#include "base/code_buffer.h"
#include "production/serial_numbers.h"
#include "production/unit_log.h"
#include "state/job.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::production {

struct Plan {
    std::string Chip;   // an offered chip ("AT89S52")
    Step_Set Steps;     // run in the order of the Steps table
    int Lock_Level = 0; // the lock step's level, 1 to 3; none otherwise
    // The image, read once before any port opened; its file is named in the
    // jobs and never read again.
    std::string Image_File;
    Image_Format Format = Image_Format::Hex;
    Cell_Buffer Image;
    int Image_End = 0;
    long Count = 0; // units to pass; 0: until stopped
};

// Why a unit of these steps could pass with a chip that was never read back
// (they program, and have no verify step), or empty when every write is read
// back. A unit passes only once the chip has been read back.
std::string Check_Read_Back(const Step_Set& steps);

// The serial-number field `text` (ADDR:LEN:START[:STEP][:FORMAT]) checked
// against the plan: inside the chip, with a program step, and not over data
// of the image file unless `overwrite`. An empty answer when it passed, else
// why not.
std::string Check_Serial_Field(const Plan& plan, std::string_view text, bool overwrite,
                               Serial_Field& field);

// The unit log at `path`: whether it may be continued, and what it holds.
// False with a reason when it is a folder, in no folder, unreadable or not a
// unit log.
bool Check_Log(const std::string& path, Log_Check& check, std::string& error);

// The serial-number state at `state_path`: the numbers of the same field go on
// from it; without the file, a new field starts at its START. An empty answer
// when it could be used, else why not (another field, a line that is no
// state's, a number the field can't hold). Against the log it goes on from it
// is checked by Open_Serial_State (production/serial_check.h).
std::string Load_State(const std::string& state_path, const Serial_Field& field,
                       std::optional<Serial_State>& state);

} // namespace orvane::production
