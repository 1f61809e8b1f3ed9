#include "cli/job.h"

#include "base/binary_image.h"
#include "base/catalogue.h"
#include "base/config_file.h"
#include "base/file_lock.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/job_command.h"
#include "operations/image_file.h"
#include "qtport/usb_adapters.h"
#include "session/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace orvane::cli {

namespace {

Outcome Failure(int code, std::string text) {
    return {code, std::move(text)};
}

std::string Offered_List() {
    std::string list;
    for (std::string_view chip : Offered_Chips) {
        if (!list.empty()) list += ", ";
        list += chip;
    }
    return list;
}

// The settings file's defaults. A missing default file gives none (the first
// start); a file named with --config must be there. One that exists but can't
// be read (a FIFO, a device, something huge) is bad input. A line 2 or 3 whose
// value can't be taken is left out with a warning naming it.
Outcome Read_Defaults(Job& job, Config_Defaults& defaults) {
    const Options& o = job.Opt;
    const std::string path = Settings_Path(o);
    std::error_code error;
    if (path.empty()) return {};
    if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found) {
        if (o.Config.empty()) return {};
        return Failure(Exit_Bad_Input, "settings file " + path + ": no such file");
    }
    std::string text, reason;
    if (!Read_Whole_File(path, text, reason, Largest_Config_File))
        return Failure(Exit_Bad_Input, "settings file " + path + ": " + reason);
    std::vector<Ignored_Line> ignored;
    defaults = Parse_Config_Defaults(text, &ignored);
    for (const Ignored_Line& line : ignored)
        job.Warnings.push_back("settings file " + path + ": " + line.Why);
    return {};
}

// The chip: --chip, else the simulated board's, else the settings file's.
Outcome Resolve_Chip(Job& job, const Config_Defaults& defaults) {
    const Options& o = job.Opt;
    if (!o.Chip.empty()) {
        job.Chip = Match_Chip(o.Chip);
        if (job.Chip.empty())
            return Failure(Exit_Bad_Input, "unknown chip '" + o.Chip +
                                               "' (the offered chips: " + Offered_List() + ")");
    } else if (o.Simulate && !o.Simulate_Chip.empty()) {
        job.Chip = Match_Chip(o.Simulate_Chip);
    }
    if (job.Chip.empty() && defaults.Device_Index >= 0)
        job.Chip = std::string(Offered_Chips[static_cast<std::size_t>(defaults.Device_Index)]);
    if (job.Chip.empty() && job.Cmd->Needs_Chip)
        return Failure(Exit_Bad_Input,
                       "no chip given: use --chip NAME (orvane-cli chips lists them)");
    const auto at = std::find(Offered_Chips.begin(), Offered_Chips.end(), job.Chip);
    job.Chip_Index = at == Offered_Chips.end() ? 0 : static_cast<int>(at - Offered_Chips.begin());
    return {};
}

// The image file, read whole, once: the image the board gets is the file as
// it was checked.
Outcome Read_Image(Job& job, int top) {
    const std::string& path = job.Opt.Arguments[0];
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) return Failure(Exit_Bad_Input, path + ": no such file");
    if (info.isDir()) return Failure(Exit_Bad_Input, path + ": is a folder, not a HEX file");
    job.Parsed =
        Image_Format_For(job.Opt, path) == Image_Format::Binary
            ? Read_Code_File(path, job.Image, static_cast<std::uintmax_t>(Cell_Buffer::Size),
                             Parse_Binary_Image)
            : Read_Hex_File(path, job.Image);
    if (!job.Parsed.Ok) return Failure(Exit_Bad_Input, path + ": " + job.Parsed.Error);
    if (!job.Parsed.Has_End) return Failure(Exit_Bad_Input, path + ": " + No_End_Record);
    if (job.Parsed.Code_End > top)
        return Failure(Exit_Bad_Input,
                       path + " holds data up to " + Hex_Address(job.Parsed.Code_End) +
                           ", past the top of the " + job.Chip + " (" + Hex_Address(top) + ")");
    return {};
}

// read's output is made ready now: a read that can't be saved is not started.
Outcome Open_Output(Job& job) {
    const std::string& path = job.Opt.Arguments[0];
    const QFileInfo info(QString::fromStdString(path));
    if (info.isDir()) return Failure(Exit_Bad_Input, path + ": is a folder");
    if (!info.absoluteDir().exists())
        return Failure(Exit_Bad_Input, path + ": the folder " + info.absolutePath().toStdString() +
                                           " does not exist");
    // Never over the settings file, nor a file a production run keeps.
    if (const std::string held = Held_File_Text(path, Settings_Path(job.Opt)); !held.empty())
        return Failure(Exit_Bad_Input, held + "; not replaced.");
    std::string reason;
    if (!job.Output.Open(path, reason))
        return Failure(Exit_Bad_Input, path + ": can't be written: " + reason);
    return {};
}

// The ports as given, else the settings file's.
Outcome Resolve_Ports(Job& job, const Config_Defaults& defaults) {
    for (const std::string& p : job.Opt.Ports) {
        Port_Choice wanted;
        std::string error;
        if (!Parse_Port_Choice(p, wanted, error)) return Failure(Exit_Bad_Input, error);
        // An adapter named by what it is: found now, so that one that is not
        // plugged in stops the job before any board is asked anything.
        if (wanted.Type == Port_Choice::Kind::Usb) {
            wanted.Device = Usb_Device(wanted.Text, error);
            if (wanted.Device.empty()) return Failure(Exit_No_Board, error);
        }
        job.Ports.push_back(wanted);
    }
    if (!job.Ports.empty()) return {};
    if (defaults.Com_Port == 0)
        return Failure(Exit_No_Board,
                       "no port given: use --port N|PATH|auto (the settings file names none)");
    Port_Choice wanted;
    wanted.Type = Port_Choice::Kind::Slot;
    wanted.Number = defaults.Com_Port;
    wanted.Text = std::to_string(defaults.Com_Port);
    job.Ports.push_back(wanted);
    return {};
}

Outcome Check_Inputs(Job& job) {
    const Options& o = job.Opt;
    const Device_Record* record = Find_Device(job.Chip);
    // produce --job: the image was read and checked with its job.
    if (job.Cmd->Reads_Hex && o.Job.empty())
        if (Outcome read = Read_Image(job, record ? record->Top : 0xFFFF); read.Code != Exit_Ok)
            return read;
    const int lock_level = o.Command == "lock" ? std::stoi(o.Arguments[0]) : o.Lock_Level;
    if (lock_level == 3 && record && !record->Lock_Bit3)
        return Failure(Exit_Bad_Input, "the " + job.Chip + " has no Lock Bit3: use lock 1 or 2");
    if (o.Command == "read")
        if (Outcome opened = Open_Output(job); opened.Code != Exit_Ok) return opened;
    if (o.Command == "auto" || o.Command == "produce") {
        std::string error;
        if (!Resolve_Auto_Steps(o, job.Steps, error)) return Failure(Exit_Bad_Input, error);
    }
    return {};
}

} // namespace

std::string Settings_Path(const Options& o) {
    return !o.Config.empty()
               ? o.Config
               : Default_Config_Path(QCoreApplication::applicationDirPath().toStdString());
}

Outcome Prepare(Job& job) {
    job.Cmd = Find_Command(job.Opt.Command);
    Config_Defaults defaults;
    if (Outcome read = Read_Defaults(job, defaults); read.Code != Exit_Ok) return read;
    if (!job.Opt.Job.empty())
        if (Outcome used = Use_Job_File(job); used.Code != Exit_Ok) return used;
    if (Outcome chip = Resolve_Chip(job, defaults); chip.Code != Exit_Ok) return chip;
    if (Outcome checked = Check_Inputs(job); checked.Code != Exit_Ok) return checked;
    if (job.Cmd->Needs_Port && !job.Opt.Simulate) return Resolve_Ports(job, defaults);
    return {};
}

} // namespace orvane::cli
