#include "operations/code_edit.h"

#include "state/presenter.h"

#include <algorithm>

namespace orvane {

bool Edit_Code_Cell(App& app, int address, std::string_view text) {
    if (address < 0 || address >= Cell_Buffer::Size) return false;
    app.State.Code_Buffer[address].Set(text);
    app.State.Code_End = app.State.Device_Top;
    // The buffer is no longer the image it came from; what is programmed
    // now reaches to the chip's end.
    app.State.Buffer.Edited = true;
    app.State.Buffer.Image_End = std::max(app.State.Buffer.Image_End, app.State.Device_Top);
    app.Ui.Buffer_Changed();
    return true;
}

void Replace_Code(App& app, const Cell_Buffer& cells, int code_end) {
    app.State.Code_Buffer = cells;
    app.State.Code_End = code_end;
}

} // namespace orvane
