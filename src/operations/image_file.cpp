#include "operations/image_file.h"

#include "base/atomic_file.h"
#include "state/form.h"
#include "state/presenter.h"

namespace orvane {

namespace {

// Writes a saved image atomically; on failure the old file stays and the
// person is told why.
bool Save_Content(App& app, const std::string& path, const std::string& content) {
    std::string reason;
    if (Write_File_Atomically(path, content, reason)) return true;
    app.Ui.Show_Message("Error to save file.\n" + reason);
    return false;
}

} // namespace

void Use_Code_Image(App& app, const std::string& path, Cell_Buffer& cells,
                    const Hex_Parse_Result& parsed) {
    app.State.Code_Buffer.swap(cells);
    app.State.Code_End = parsed.Code_End;
    app.Ui.Set_File_Name(path);
    app.Ui.Set_File_Date(File_Date_Text(path));
    if (app.State.Code_End > app.State.Device_Top)
        app.Ui.Show_Message("Program code over MCU memory capacity.");
    if (!parsed.Has_End) app.Ui.Show_Message(No_End_Record);
}

bool Load_Code_File(App& app, const std::string& path, std::uintmax_t largest,
                    Hex_Parse_Result (*parse)(std::string_view, Cell_Buffer&)) {
    Cell_Buffer fresh;
    const Hex_Parse_Result parsed = Read_Code_File(path, fresh, largest, parse);
    if (!parsed.Ok) {
        // The file is named: a reload by the automatic run or a recent file
        // may fail for a file the person did not just choose.
        app.Ui.Show_Message("Error to open file.\n" + path + ": " + parsed.Error);
        return false;
    }
    Use_Code_Image(app, path, fresh, parsed);
    return true;
}

bool Load_Hex_File(App& app, const std::string& path) {
    return Load_Code_File(app, path, Largest_Hex_File, Parse_Intel_Hex);
}

bool Load_Command(App& app) {
    if (!app.Inputs) return false;
    const std::string path = app.Inputs->Ask_Open_File(Hex_File_Filter);
    if (path.empty()) return false;
    return Load_Hex_File(app, path);
}

bool Save_Hex_File(App& app, const std::string& path, int top) {
    return Save_Content(app, path, Format_Intel_Hex(app.State.Code_Buffer, top));
}

bool Load_Binary_File(App& app, const std::string& path) {
    return Load_Code_File(app, path, static_cast<std::uintmax_t>(Cell_Buffer::Size),
                          Parse_Binary_Image);
}

bool Save_Binary_File(App& app, const std::string& path, int top) {
    return Save_Content(app, path, Format_Binary_Image(app.State.Code_Buffer, top));
}

bool Load_Image_File(App& app, const std::string& path, Image_Format format) {
    return format == Image_Format::Binary ? Load_Binary_File(app, path) : Load_Hex_File(app, path);
}

bool Load_Image_File(App& app, const std::string& path) {
    return Load_Image_File(app, path, Format_Of_Path(path));
}

bool Save_Image_File(App& app, const std::string& path, int top, Image_Format format) {
    return format == Image_Format::Binary ? Save_Binary_File(app, path, top)
                                          : Save_Hex_File(app, path, top);
}

} // namespace orvane
