/*
 * Carries a device choice from the list into App_State and the window. Set_Device_Index moves the
 * list first, because Apply_Selected_Chip looks the chip up by the text the form then shows.
 */
#include "operations/chip_select.h"

#include "base/catalogue.h"
#include "base/hex_text.h"
#include "state/form.h"
#include "state/presenter.h"

#include <string>

namespace orvane {

void Apply_Selected_Chip(App& app) {
    if (app.Inputs) Apply_Chip(app, Find_Device(app.Inputs->Get_Device_Text()));
}

void Apply_Chip(App& app, const Device_Record* chip) {
    // Enabled before the null check, so an unknown chip leaves the box usable; a chip without the
    // bit disables it again below.
    app.Ui.Enable_Lock_Bit3(true);
    if (!chip) return;
    auto& s = app.State;
    s.Device_ID = std::string(chip->Signature);
    s.Device_Top = chip->Top;
    s.Page_Size = static_cast<std::int16_t>(chip->Page);
    Device_Info_Texts info;
    info.Type = "MCS-51";
    info.Flash = std::string(chip->Flash);
    info.Adapter = "Non";
    info.Buffer_Range = "0000H-" + Word_To_Hex(s.Device_Top) + "H";
    info.Note = std::string(Pin_Text(chip->Pins)) + std::string(Io_Text(chip->Io, chip->Timers));
    app.Ui.Show_Device_Info(info);
    if (!chip->Lock_Bit3) app.Ui.Enable_Lock_Bit3(false);
}

void Set_Device_Index(App& app, int index) {
    if (app.Inputs && app.Inputs->Get_Device_Index() == index) return;
    app.Ui.Set_Device_Index(index);
    Apply_Selected_Chip(app);
}

} // namespace orvane
