#include "ui/window_life.h"

namespace orvane::ui {

const char* Life_Name(Life life) {
    switch (life) {
    case Life::New:
        return "New";
    case Life::Starting:
        return "Starting";
    case Life::Starting_Then_Close:
        return "Starting_Then_Close";
    case Life::Starting_Then_Exit:
        return "Starting_Then_Exit";
    case Life::Starting_Then_End:
        return "Starting_Then_End";
    case Life::Ready:
        return "Ready";
    case Life::Close_Waiting:
        return "Close_Waiting";
    case Life::Exit_Waiting:
        return "Exit_Waiting";
    case Life::End_Waiting:
        return "End_Waiting";
    case Life::Ended:
        return "Ended";
    }
    return "?";
}

const char* End_Step_Name(End_Step step) {
    switch (step) {
    case End_Step::None:
        return "None";
    case End_Step::Ask:
        return "Ask";
    case End_Step::Wait:
        return "Wait";
    case End_Step::Close:
        return "Close";
    case End_Step::Exit:
        return "Exit";
    }
    return "?";
}

bool Window_Life::Starting() const {
    return State_ == Life::Starting || State_ == Life::Starting_Then_Close ||
           State_ == Life::Starting_Then_Exit || State_ == Life::Starting_Then_End;
}

bool Window_Life::Waiting() const {
    return State_ == Life::Starting_Then_Close || State_ == Life::Starting_Then_Exit ||
           State_ == Life::Starting_Then_End || State_ == Life::Close_Waiting ||
           State_ == Life::Exit_Waiting || State_ == Life::End_Waiting;
}

bool Window_Life::Silent() const {
    return State_ == Life::Starting_Then_End || State_ == Life::End_Waiting;
}

bool Window_Life::Start_Up_Begins() {
    if (State_ != Life::New) return false;
    State_ = Life::Starting;
    return true;
}

bool Window_Life::Start_Up_Ends() {
    switch (State_) {
    case Life::Starting:
        State_ = Life::Ready;
        return false;
    case Life::Starting_Then_Close:
        State_ = Life::Close_Waiting;
        return true;
    case Life::Starting_Then_Exit:
        State_ = Life::Exit_Waiting;
        return true;
    case Life::Starting_Then_End:
        State_ = Life::End_Waiting;
        return true;
    default:
        return Waiting();
    }
}

// An exit that waits wins over a close that waits: the program ends.
void Window_Life::Wait_To_Close() {
    switch (State_) {
    case Life::Starting:
        State_ = Life::Starting_Then_Close;
        break;
    case Life::New:
    case Life::Ready:
        State_ = Life::Close_Waiting;
        break;
    default:
        break;
    }
}

// The session's end keeps its silence and ends the program by closing its
// window.
void Window_Life::Wait_To_Exit() {
    switch (State_) {
    case Life::Starting:
    case Life::Starting_Then_Close:
        State_ = Life::Starting_Then_Exit;
        break;
    case Life::New:
    case Life::Ready:
    case Life::Close_Waiting:
        State_ = Life::Exit_Waiting;
        break;
    default:
        break;
    }
}

End_Step Window_Life::Close_Asked(bool operation_runs) {
    if (operation_runs && !Silent()) return End_Step::Ask;
    if (operation_runs || Starting()) {
        Wait_To_Close();
        return End_Step::Wait;
    }
    State_ = Life::Ended;
    return End_Step::Close;
}

End_Step Window_Life::Exit_Asked(bool operation_runs) {
    if (operation_runs && !Silent()) return End_Step::Ask;
    if (operation_runs || Starting()) {
        Wait_To_Exit();
        return End_Step::Wait;
    }
    State_ = Life::Ended;
    return End_Step::Exit;
}

End_Step Window_Life::Stop_Confirmed(bool exit, bool operation_runs) {
    if (!operation_runs) return exit ? End_Step::Exit : End_Step::Close;
    if (exit)
        Wait_To_Exit();
    else
        Wait_To_Close();
    return End_Step::Wait;
}

void Window_Life::Session_Ends() {
    switch (State_) {
    case Life::Starting:
    case Life::Starting_Then_Close:
    case Life::Starting_Then_Exit:
        State_ = Life::Starting_Then_End;
        break;
    case Life::New:
    case Life::Ready:
    case Life::Close_Waiting:
    case Life::Exit_Waiting:
        State_ = Life::End_Waiting;
        break;
    default:
        break;
    }
}

End_Step Window_Life::Try_End(bool operation_runs) {
    if (!Waiting()) return End_Step::None;
    if (operation_runs || Starting()) return End_Step::Wait;
    const bool exit = State_ == Life::Exit_Waiting;
    // Open again for a moment: the close or exit that follows ends it.
    State_ = Life::Ready;
    return exit ? End_Step::Exit : End_Step::Close;
}

} // namespace orvane::ui
