#include "operations/code_edit.h"

#include "base/hex_text.h"
#include "state/presenter.h"

#include <algorithm>

namespace orvane {

bool Edit_Code_Cell(App& app, int address, std::string_view text) {
    if (address < 0 || address >= Cell_Buffer::Size) return false;
    Code_Cell& cell = app.State.Code_Buffer[address];
    // "3a" over "3A" is the same byte: what was found of it still holds.
    const bool changes = !Same_Hex(cell.Text(), text.substr(0, 2));
    cell.Set(text);
    app.State.Code_End = app.State.Device_Top;
    // The buffer is no longer the image it came from; what is programmed
    // now reaches to the chip's end.
    app.State.Buffer.Edited = true;
    app.State.Buffer.Image_End = std::max(app.State.Buffer.Image_End, app.State.Device_Top);
    if (changes) Forget_Chip_Findings(app);
    app.Ui.Buffer_Changed();
    return true;
}

void Replace_Code(App& app, const Cell_Buffer& cells, int code_end) {
    app.State.Code_Buffer = cells;
    app.State.Code_End = code_end;
    Forget_Chip_Findings(app);
}

void Forget_Chip_Findings(App& app) {
    auto& s = app.State;
    if (s.Verify_Fail.Address >= 0 || !s.Verify_Fail.Mismatches.empty()) {
        s.Verify_Fail = {};
        app.Ui.Verify_Result_Changed();
    }
    if (s.Compared.Last >= 0 || !s.Compared.Bytes.empty()) {
        s.Compared = {};
        app.Ui.Compare_Result_Changed();
    }
}

} // namespace orvane
