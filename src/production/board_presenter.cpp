/*
 * Passes what the logic says on one board to the station, under that board's port name. Status
 * texts and progress figures are stored through Memory_Presenter first; Quiet, the status flag and
 * the last percentage sent then decide what goes on.
 */
#include "production/board_presenter.h"

#include <algorithm>

namespace orvane::production {

Board_Presenter::Board_Presenter(Station& station, std::string port, bool show_status)
    : Station_(station), Port_(std::move(port)), Show_Status_(show_status) {}

void Board_Presenter::Set_Activity_Status(const std::string& text) {
    Memory_Presenter::Set_Activity_Status(text);
    if (Show_Status_ && !Quiet) Station_.Board_Text(Port_, text);
}

void Board_Presenter::Show_Message(const std::string& text) {
    Last_Message = text;
    if (!Quiet) Station_.Board_Text(Port_, text);
}

void Board_Presenter::Show_Alert(Alert_Kind kind) {
    if (!Quiet) Station_.Board_Text(Port_, Alert_Text(kind));
}

void Board_Presenter::Show_Notice(const std::string& text, const std::string&) {
    Station_.Board_Text(Port_, text);
}

void Board_Presenter::Set_Progress_Max(int value) {
    Memory_Presenter::Set_Progress_Max(value);
    // -1 equals no clamped percentage, so the figure after a new maximum counts as a change.
    Said_Percent_ = -1;
    Say_Progress();
}

void Board_Presenter::Set_Progress_Value(int value) {
    Memory_Presenter::Set_Progress_Value(value);
    Say_Progress();
}

void Board_Presenter::Say_Progress() {
    if (Quiet || Progress_Max <= 0) return;
    // 3 of 8 gives 300 / 8 = 37. The long long keeps the product from overflowing an int.
    const long long percent =
        std::clamp(static_cast<long long>(Progress_Value) * 100 / Progress_Max, 0LL, 100LL);
    if (percent == Said_Percent_) return;
    Said_Percent_ = static_cast<int>(percent);
    Station_.Step_Progress(Port_, Said_Percent_);
}

} // namespace orvane::production
