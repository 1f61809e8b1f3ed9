#include "operations/image_file.h"

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "base/image_sums.h"
#include "base/local_time.h"
#include "operations/code_edit.h"
#include "state/form.h"
#include "state/presenter.h"

#include <algorithm>

namespace orvane {

namespace {

// Writes a saved image atomically; on failure the old file stays and the
// person is told why.
bool Save_Content(App& app, const std::string& path, const std::string& content) {
    // Never over the settings file, nor a file a production run keeps.
    if (const std::string held = Held_File_Text(path, app.Config_Path); !held.empty()) {
        // A non-empty text from Held_File_Text means the path is in use, and it doubles as the
        // reason shown to the person.
        app.Ui.Show_Message("Error to save file.\n" + held + "; not replaced.");
        return false;
    }
    std::string reason;
    if (Write_File_Atomically(path, content, reason)) return true;
    app.Ui.Show_Message("Error to save file.\n" + reason);
    return false;
}

// The last part of a path, either separator.
std::string Base_Name(const std::string& path) {
    // With no separator the whole path is the name; "jobs/blink.hex" gives "blink.hex".
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// "0000-07FF (2 KB)" or "(2048 bytes)" for a size that is no whole KB.
std::string Range_Text(std::int32_t end) {
    // The end address is inclusive, so the size is one more: 0x07FF is 2048 bytes, shown as 2 KB,
    // while 0x02FF is 768 bytes and is shown in bytes.
    const std::int32_t bytes = end + 1;
    return "0000-" + Hex16(static_cast<std::uint32_t>(end)) +
           (bytes % 1024 == 0 ? " (" + std::to_string(bytes / 1024) + " KB)"
                              : " (" + std::to_string(bytes) + " bytes)");
}

// A file whose image reaches past the chosen chip is refused whole.
bool Fits_Chosen_Chip(App& app, const std::string& path, const Hex_Parse_Result& parsed) {
    // A top of 0 or less sets no limit. An image ending exactly at the top still fits, since both
    // addresses are inclusive.
    const auto top = app.State.Device_Top;
    if (top <= 0 || parsed.Code_End <= top) return true;
    const std::string chip = app.Inputs ? app.Inputs->Get_Device_Text() : std::string();
    app.Ui.Show_Message("Error to open file.\n" + path + ": the image covers " +
                        Range_Text(parsed.Code_End) + ", more than " +
                        (chip.empty() ? "the chosen chip" : "the " + chip) +
                        " holds: " + Range_Text(top) + ".");
    return false;
}

} // namespace

std::string Buffer_Text(const App_State& s) {
    const Buffer_Origin& b = s.Buffer;
    if (b.Kind == Buffer_Kind::Empty && !b.Edited) return "nothing loaded";
    std::string what;
    switch (b.Kind) {
    case Buffer_Kind::Empty:
        what = "bytes typed in the code buffer";
        break;
    case Buffer_Kind::File:
        what = Base_Name(b.Path);
        break;
    case Buffer_Kind::Chip:
        what = "the chip image read at " + b.Read_At;
        break;
    }
    if (b.Edited && b.Kind != Buffer_Kind::Empty) what += ", edited since";
    const std::int32_t end = std::clamp(b.Image_End, 0, Cell_Buffer::Size - 1);
    return what + ", " + Crc_Text(s.Code_Buffer, end);
}

void Set_Buffer_Origin(App& app, Buffer_Kind kind, const std::string& path, std::int32_t end) {
    Buffer_Origin& b = app.State.Buffer;
    b.Kind = kind;
    b.Path = kind == Buffer_Kind::File ? path : std::string();
    b.Read_At = kind == Buffer_Kind::Chip ? Clock_Now() : std::string();
    b.Image_End = end;
    b.Edited = false;
    Forget_Chip_Findings(app);
    app.Ui.Buffer_Changed();
}

void Use_Code_Image(App& app, const std::string& path, Cell_Buffer& cells,
                    const Hex_Parse_Result& parsed) {
    // The swap hands the old buffer's cells back in the caller's `cells`, which must not be taken
    // for the loaded image afterwards.
    app.State.Code_Buffer.swap(cells);
    app.State.Code_End = parsed.Code_End;
    Set_Buffer_Origin(app, Buffer_Kind::File, path, parsed.Code_End);
    app.Ui.Set_File_Name(path);
    app.Ui.Set_File_Date(File_Date_Text(path));
    // Load_Code_File has already refused an image past a positive Device_Top, so on that route
    // this is reached only with a top of 0 or less. The message does not undo the load.
    if (app.State.Code_End > app.State.Device_Top)
        app.Ui.Show_Message("Program code over MCU memory capacity.");
    if (!parsed.Has_End) app.Ui.Show_Message(No_End_Record);
}

namespace {

// How a file of each format is read: its largest size and its parser.
struct Image_Reader {
    std::uintmax_t Largest;
    Hex_Parse_Result (*Parse)(std::string_view, Cell_Buffer&);
};
Image_Reader Reader_For(Image_Format format) {
    if (format == Image_Format::Binary)
        return {static_cast<std::uintmax_t>(Cell_Buffer::Size), Parse_Binary_Image};
    return {Largest_Hex_File, Parse_Intel_Hex};
}

// Reads the whole file into `fresh`; false, having said why, when it can't be
// read or does not fit the chosen chip.
bool Read_Fresh_Image(App& app, const std::string& path, const Image_Reader& reader,
                      Cell_Buffer& fresh, Hex_Parse_Result& parsed) {
    parsed = Read_Code_File(path, fresh, reader.Largest, reader.Parse);
    if (!parsed.Ok) {
        // The file is named: a reload by the automatic run or a recent file
        // may fail for a file the person did not just choose.
        app.Ui.Show_Message("Error to open file.\n" + path + ": " + parsed.Error);
        return false;
    }
    return Fits_Chosen_Chip(app, path, parsed);
}

// Whether `fresh` would program anything other than the code buffer: a byte
// anywhere that the board would get otherwise.
bool Programs_Otherwise(const Cell_Buffer& buffer, const Cell_Buffer& fresh) {
    for (int a = 0; a < Cell_Buffer::Size; ++a)
        if (!Same_Hex(buffer[a].Wire_Text(), fresh[a].Wire_Text())) return true;
    return false;
}

// The file's name as the question gives it.
std::string Shown_Name(const std::string& path) {
    const std::string name = Base_Name(path);
    return name.empty() ? path : name;
}

} // namespace

bool Load_Code_File(App& app, const std::string& path, std::uintmax_t largest,
                    Hex_Parse_Result (*parse)(std::string_view, Cell_Buffer&)) {
    Cell_Buffer fresh;
    Hex_Parse_Result parsed;
    if (!Read_Fresh_Image(app, path, {largest, parse}, fresh, parsed)) return false;
    Use_Code_Image(app, path, fresh, parsed);
    return true;
}

std::string Reload_Question(const std::string& path) {
    return "The code buffer has edits that " + Shown_Name(path) +
           " does not have: reload the file and lose them?";
}

Fail_Reason Reload_Before_Program(App& app, const std::string& path) {
    const Image_Reader reader = Reader_For(Format_Of_Path(path));
    Cell_Buffer fresh;
    Hex_Parse_Result parsed;
    if (!Read_Fresh_Image(app, path, reader, fresh, parsed)) return Fail_Reason::Nothing_To_Do;
    // Edits the file has too (it was saved since) are not lost by reading it.
    if (app.State.Buffer.Edited && Programs_Otherwise(app.State.Code_Buffer, fresh)) {
        const bool drop = app.Inputs && app.Inputs->Ask_Yes_No(Reload_Question(path));
        if (!drop) {
            app.Ui.Set_Activity_Status("Nothing written: the code buffer keeps its edits.");
            return Fail_Reason::Edits_Kept;
        }
    }
    Use_Code_Image(app, path, fresh, parsed);
    return Fail_Reason::None;
}

bool Load_Hex_File(App& app, const std::string& path) {
    const Image_Reader reader = Reader_For(Image_Format::Hex);
    return Load_Code_File(app, path, reader.Largest, reader.Parse);
}

bool Load_Command(App& app) {
    if (!app.Inputs) return false;
    const std::string path = app.Inputs->Ask_Open_File(Hex_File_Filter);
    // An empty path means no file was chosen, and the command ends without a message.
    if (path.empty()) return false;
    return Load_Hex_File(app, path);
}

bool Save_Hex_File(App& app, const std::string& path, int top) {
    return Save_Content(app, path, Format_Intel_Hex(app.State.Code_Buffer, top));
}

bool Load_Binary_File(App& app, const std::string& path) {
    const Image_Reader reader = Reader_For(Image_Format::Binary);
    return Load_Code_File(app, path, reader.Largest, reader.Parse);
}

bool Save_Binary_File(App& app, const std::string& path, int top) {
    return Save_Content(app, path, Format_Binary_Image(app.State.Code_Buffer, top));
}

bool Load_Image_File(App& app, const std::string& path, Image_Format format) {
    return format == Image_Format::Binary ? Load_Binary_File(app, path) : Load_Hex_File(app, path);
}

// The format comes from the path alone, through Format_Of_Path, not from the content.
bool Load_Image_File(App& app, const std::string& path) {
    return Load_Image_File(app, path, Format_Of_Path(path));
}

bool Save_Image_File(App& app, const std::string& path, int top, Image_Format format) {
    return format == Image_Format::Binary ? Save_Binary_File(app, path, top)
                                          : Save_Hex_File(app, path, top);
}

} // namespace orvane
