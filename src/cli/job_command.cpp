/*
 * Creates, prints and loads production job files. Create_Job builds a Job_File from the options,
 * while Show_Job and Use_Job_File read one from disk; all three then pass it through Plan_Job,
 * which checks it and gives the plan whose image they go on with. A refused plan ends creating and
 * loading, but job show still prints what the file holds and reports the error at the end.
 * Use_Job_File writes the job's values over the options, so that the production run takes them as
 * if they had been typed.
 */
#include "cli/job_command.h"

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "base/image_sums.h"
#include "cli/terminal.h"
#include "production/job_file.h"
#include "production/plan.h"
#include "production/run.h"
#include "store/store_address.h"

#include <QJsonObject>

#include <filesystem>

namespace orvane::cli {

namespace {

namespace fs = std::filesystem;
using namespace orvane::production;

// Why the job may not be written at `path`, or empty: only a job is
// replaced, never the image, the settings file or a file a run keeps.
std::string Check_Job_Output(const Options& o, const std::string& path, const std::string& image) {
    // The filesystem calls take an error code so that they don't throw. A path that can't be
    // queried counts as no folder here and is left to the checks below.
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) return path + ": is a folder";
    // The path is made absolute first because a bare name has no parent: "a.orvjob" typed in /w
    // becomes /w/a.orvjob, and the folder to look for is /w.
    const fs::path folder = fs::absolute(path, ignored).lexically_normal().parent_path();
    if (!fs::is_directory(folder, ignored))
        return path + ": the folder " + folder.string() + " does not exist";
    // This check and the one against the image stand before the test for a new name, so they apply
    // whether or not the path exists yet.
    if (const std::string held = Held_File_Text(path, Settings_Path(o)); !held.empty())
        return held + "; not replaced.";
    if (Same_File(path, image)) return path + " is the image file; not replaced.";
    // A name not in use needs no further check. A status that fails for another reason is not
    // not_found, so it goes on to the read below.
    if (fs::status(path, ignored).type() == fs::file_type::not_found) return {};
    std::string text, reason;
    if (!Read_Whole_File(path, text, reason, 64u * 1024u))
        return path + ": can't be read: " + reason + "; not replaced.";
    // The content decides, not the extension: a file named like a job but holding other text is
    // kept.
    if (!Is_Job_Text(text)) return path + " exists and is no job file; not replaced.";
    return {};
}

// The log as produce will take it: a unit log or none, and, with serial
// numbers, a state that goes on with the same field.
std::string Check_Job_Log(const Options& o, const std::string& job_path, const Job_File& file,
                          const Serial_Field& field) {
    // The name stored in the job is turned back into a path by way of the job's own, just as
    // Use_Job_File does it, so the log checked here is the one a run of the job will open.
    const std::string log = Job_Path(job_path, file.Log);
    if (Same_File(log, job_path)) return log + " is the job file itself; give another --log";
    if (Same_File(log, Settings_Path(o)))
        return log + " is this program's settings file; give another --log";
    Log_Check check;
    std::string error;
    if (!Check_Log(log, check, error)) return error;
    // Without a serial field there is no number state to compare, and `field` is not looked at.
    if (file.Serial.empty()) return {};
    std::string log_file, ignored;
    // The state lies beside the file that the log's links lead to; if they can't be followed, the
    // name is used as it is. A log units.csv has its state in units.csv.serial. The state loaded
    // is dropped, as only the error text matters here.
    if (!Follow_Links(log, log_file, ignored)) log_file = log;
    std::optional<Serial_State> state;
    return Load_State(log_file + ".serial", field, state);
}

// Needs three arguments, the word create, the job and the image, which are indexed here without a
// check of their count.
int Create_Job(const Job& job, Console& console) {
    const Options& o = job.Opt;
    const std::string& path = o.Arguments[1];
    const std::string& image = o.Arguments[2];
    const auto refuse = [&](const std::string& error) {
        return Refuse(console, Exit_Bad_Input, "job", error);
    };
    // The option is what is tested, while the name stored in the job is job.Chip, the one already
    // checked against the offered chips.
    if (o.Chip.empty()) return refuse("job create needs --chip NAME: a job names its chip");
    if (std::string why = Check_Job_Output(o, path, image); !why.empty()) return refuse(why);

    Job_File file;
    std::string error;
    file.Chip = job.Chip;
    file.Image = Path_In_Job(path, image);
    // The format is settled now and stored by name, so running the job later doesn't depend on the
    // image's extension again.
    file.Format = Image_Format_For(o, image) == Image_Format::Binary ? "bin" : "hex";
    if (!Resolve_Auto_Steps(o, file.Steps, error)) return refuse(error);
    file.Lock_Level = o.Lock_Level;
    file.Serial = o.Serial;
    file.Serial_Overwrite = o.Serial_Overwrite;
    // Without --log the log goes beside the job.
    file.Log = o.Log.empty() ? Default_Unit_Log : Path_In_Job(path, o.Log);
    file.Store = o.Store;
    file.Count = o.Count;
    // Blanks around the note are cut: "  lot 7 " has its first other character at 2 and its last
    // at 6, so 5 characters, "lot 7", are kept. A note of blanks alone stays empty.
    const auto first = o.Note.find_first_not_of(" \t");
    if (first != std::string::npos)
        file.Note = o.Note.substr(first, o.Note.find_last_not_of(" \t") - first + 1);
    // The image must be recorded before Plan_Job runs, as that checks the job against the image on
    // disk.
    if (!Record_Image(file, image, error)) return refuse(error);
    // The job as produce --job will check it, before anything is written.
    Plan plan;
    Serial_Field field;
    if (!Plan_Job(file, path, plan, field, error)) return refuse(error);
    // Plan_Job has filled `field` by now, so the job keeps the field in one uniform spelling
    // instead of the typed one.
    if (!file.Serial.empty()) file.Serial = Format_Serial_Field(field);
    if (file.Store.empty())
        if (std::string why = Check_Job_Log(o, path, file, field); !why.empty()) return refuse(why);
    if (!Write_Job_File(path, file, error)) return refuse(error);

    // The image's CRC-32 as the window's Buffer line and the unit log give
    // it; the file's checksum is what locks the job to the file.
    const std::string crc = Crc_Over(plan.Image, plan.Image_End);
    console.Info("job written: " + path + " (CRC-32 " + crc + "; file checksum " +
                 Hex32(file.Image_Crc32) + ")");
    // The two checksums differ in meaning: image_crc32 is that of the file, crc32 that of the
    // image as planned.
    console.Event(QJsonObject{{"event", "result"},
                              {"command", "job"},
                              {"ok", true},
                              {"exit", Exit_Ok},
                              {"job", Q(path)},
                              {"image", Q(file.Image)},
                              {"image_size", static_cast<double>(file.Image_Size)},
                              {"image_crc32", Q(Hex32(file.Image_Crc32))},
                              {"crc32", Q(crc)}});
    return Exit_Ok;
}

// One line of job show: the key, and its value at one column.
void Show_Line(Console& console, std::string key, const std::string& value) {
    // Pads the key with blanks, so "chip" gets ten of them and its value starts after 16
    // characters, the two leading blanks included. A key longer than 14 would be cut.
    key.resize(14, ' ');
    console.Info("  " + key + value);
}

int Show_Job(const Job& job, Console& console) {
    const std::string& path = job.Opt.Arguments[1];
    Job_File file;
    std::string error;
    if (!Read_Job_File(path, file, error)) return Refuse(console, Exit_Bad_Input, "job", error);
    Plan plan;
    Serial_Field field;
    // A failure is only remembered here, so that the job's content is still shown; plan.Image is
    // used below only when `sound` holds.
    const bool sound = Plan_Job(file, path, plan, field, error);

    console.Info("job " + path);
    Show_Line(console, "chip", file.Chip);
    // The image's CRC-32 when the file is the one recorded; the file's
    // checksum in any case.
    Show_Line(console, "image",
              file.Image + " (" + file.Format + ", " + std::to_string(file.Image_Size) + " bytes" +
                  (sound ? ", CRC-32 " + Crc_Over(plan.Image, plan.Image_End) : std::string()) +
                  "; file checksum " + Hex32(file.Image_Crc32) + ")");
    Show_Line(console, "steps", file.Steps.Names());
    if (file.Lock_Level) Show_Line(console, "lock", std::to_string(file.Lock_Level));
    if (!file.Serial.empty())
        Show_Line(console, "serial",
                  file.Serial + (file.Serial_Overwrite ? " (over the image's data)" : ""));
    if (file.Store.empty())
        Show_Line(console, "log", file.Log);
    else
        Show_Line(console, "store", file.Store);
    Show_Line(console, "count",
              file.Count ? std::to_string(file.Count) + " passed units" : "until stopped");
    if (!file.Note.empty()) Show_Line(console, "note", file.Note);

    QJsonObject result{{"event", "result"},
                       {"command", "job"},
                       {"ok", sound},
                       {"exit", sound ? Exit_Ok : Exit_Bad_Input},
                       {"job", Q(path)},
                       {"chip", Q(file.Chip)},
                       {"image", Q(file.Image)},
                       {"image_size", static_cast<double>(file.Image_Size)},
                       {"image_crc32", Q(Hex32(file.Image_Crc32))},
                       {"image_format", Q(file.Format)},
                       {"steps", Q(file.Steps.Names())},
                       {"lock", file.Lock_Level},
                       {"serial", Q(file.Serial)},
                       {"serial_overwrite", file.Serial_Overwrite},
                       {"log", Q(file.Log)},
                       {"store", Q(file.Store)},
                       {"count", static_cast<double>(file.Count)},
                       {"note", Q(file.Note)}};
    // The key is left out for a refused job, so its presence tells that the image was checked.
    if (sound) result["crc32"] = Q(Crc_Over(plan.Image, plan.Image_End));
    if (!sound) {
        console.Error(path + ": " + error);
        result["error"] = Q(path + ": " + error);
        console.Event(result);
        return Exit_Bad_Input;
    }
    console.Info("the image " + plan.Image_File + " is the one the job recorded");
    console.Event(result);
    return Exit_Ok;
}

} // namespace

// The first argument must be there. Any word but create leads to job show.
int Run_Job_Command(Job& job, Console& console) {
    return job.Opt.Arguments.front() == "create" ? Create_Job(job, console)
                                                 : Show_Job(job, console);
}

// The job is changed only after the last check, so each error return leaves the options and the
// image as they were.
Outcome Use_Job_File(Job& job) {
    Options& o = job.Opt;
    Job_File file;
    std::string error;
    if (!Read_Job_File(o.Job, file, error)) return {Exit_Bad_Input, error};
    // The address is parsed only to check it; the options keep the text. The parse is skipped when
    // the job names no store.
    if (store::Store_Address address;
        !file.Store.empty() && !store::Parse_Store(file.Store, address, error))
        return {Exit_Bad_Input, o.Job + ": " + error};
    Plan plan;
    Serial_Field field;
    if (!Plan_Job(file, o.Job, plan, field, error)) return {Exit_Bad_Input, o.Job + ": " + error};
    o.Chip = plan.Chip;
    o.Steps = plan.Steps.Names();
    o.Lock_Level = plan.Lock_Level;
    o.Serial = file.Serial;
    o.Serial_Overwrite = file.Serial_Overwrite;
    // A job's units go to a log or to a store, so the log's name is emptied when there is a store.
    o.Log = file.Store.empty() ? Job_Path(o.Job, file.Log) : std::string();
    o.Store = file.Store;
    o.Count = plan.Count;
    o.Format = file.Format;
    // The arguments are replaced by the image alone, because the produce command takes its first
    // argument as the image file.
    o.Arguments = {plan.Image_File};
    // The bytes handed on are those Plan_Job checked, not a second reading of the file.
    job.Image = std::move(plan.Image);
    // The earlier parse result is cleared, then filled by hand with the two values that stand for
    // a good image: that it is valid and where it ends.
    job.Parsed = {};
    job.Parsed.Ok = true;
    job.Parsed.Code_End = plan.Image_End;
    return {};
}

} // namespace orvane::cli
