#include "operations/settings.h"

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "operations/chip_select.h"
#include "operations/port_select.h"
#include "state/form.h"
#include "state/lock_rules.h"
#include "state/presenter.h"

#include <filesystem>
#include <system_error>

namespace orvane {

namespace fs = std::filesystem;

std::string Format_Config(App& app) {
    Config_Values values;
    values.Com_Port = app.State.Com_Port;
    if (!app.Inputs) return Format_Config(values);
    Form& ui = *app.Inputs;
    values.Device_Index = ui.Get_Device_Index();
    values.Auto_Reload = ui.Get_Auto_Reload();
    for (int box = 0; box < Box_Count; ++box)
        values.Boxes[static_cast<std::size_t>(box)] = ui.Get_Box(static_cast<Box>(box));
    values.File_Name = ui.Get_File_Name();
    return Format_Config(values);
}

void Save_Config(App& app) {
    if (app.Config_Path.empty()) return;
    // Never over a file a production run keeps (--config named its log).
    if (const std::string held = Held_File_Text(app.Config_Path, {}); !held.empty()) {
        app.Ui.Show_Message("Error to save config\n" + held + "; not replaced.");
        return;
    }
    std::string reason;
    if (!Write_File_Atomically(app.Config_Path, Format_Config(app), reason))
        app.Ui.Show_Message("Error to save config");
}

void Load_Config(App& app) {
    if (app.Config_Path.empty()) return;
    // The very first start has no settings file: that is not an error.
    std::error_code error;
    if (fs::symlink_status(app.Config_Path, error).type() == fs::file_type::not_found) return;

    std::string text, reason;
    if (!Read_Whole_File(app.Config_Path, text, reason, Largest_Config_File)) {
        app.Ui.Show_Message("Error to load config " + Full_Path(app.Config_Path));
        return;
    }
    const Config_Lines read = Parse_Config(text);
    // Each line is applied in file order. A line that is missing, or whose
    // value the window can't take, keeps its start value and the load goes on
    // with the next one, so that nothing the file holds is lost when it is
    // written back; one message at the end names the file and each line left
    // out, with why.
    const std::vector<Ignored_Line> ignored = Ignored_Lines(read, app.State.Device_Count);
    auto taken = [&ignored](int line) {
        for (const Ignored_Line& i : ignored)
            if (i.Line == line) return false;
        return true;
    };
    if (read.Com_Port && *read.Com_Port >= 1 && taken(2) &&
        app.State.Com_Enabled[static_cast<std::size_t>(*read.Com_Port - 1)])
        Choose_Com_Item(app, static_cast<int>(*read.Com_Port));

    if (read.Device_Index && taken(3)) Set_Device_Index(app, static_cast<int>(*read.Device_Index));

    if (read.Auto_Reload) app.Ui.Set_Auto_Reload(*read.Auto_Reload);

    for (int i = 0; i < Box_Count; ++i) {
        const Config_Box_Line& box = read.Boxes[static_cast<std::size_t>(i)];
        if (box.Present && !box.Refused) Set_Box(app, static_cast<Box>(i), box.Value);
    }

    if (read.File_Name) app.Ui.Set_File_Name(*read.File_Name);
    if (ignored.empty()) return;
    std::string message = "Error to load config " + Full_Path(app.Config_Path);
    for (const Ignored_Line& line : ignored)
        message += "\n" + line.Why;
    app.Ui.Show_Message(message);
}

} // namespace orvane
