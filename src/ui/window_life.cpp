#include "ui/window_life.h"

#include <array>
#include <cstddef>

namespace orvane::ui {

namespace {

using enum Life;

// Every state, in the order of the enum.
struct Life_Row {
    Life State;
    const char* Name;
    bool Starting; // start-up runs
    bool Waiting;  // a close, an exit or the session's end waits
    bool Silent;   // the session ends: nothing is asked
    Life After_Start_Up;
};

constexpr std::array<Life_Row, 10> Rows = {{
    // clang-format off
    // state              name                   start  wait   silent after start-up
    {New,                 "New",                 false, false, false, New},
    {Starting,            "Starting",            true,  false, false, Ready},
    {Starting_Then_Close, "Starting_Then_Close", true,  true,  false, Close_Waiting},
    {Starting_Then_Exit,  "Starting_Then_Exit",  true,  true,  false, Exit_Waiting},
    {Starting_Then_End,   "Starting_Then_End",   true,  true,  true,  End_Waiting},
    {Ready,               "Ready",               false, false, false, Ready},
    {Close_Waiting,       "Close_Waiting",       false, true,  false, Close_Waiting},
    {Exit_Waiting,        "Exit_Waiting",        false, true,  false, Exit_Waiting},
    {End_Waiting,         "End_Waiting",         false, true,  true,  End_Waiting},
    {Ended,               "Ended",               false, false, false, Ended},
    // clang-format on
}};

// Where an end that has to wait for what runs takes each state. An exit wins
// over a close; the session's end keeps its silence and ends by closing the
// window.
struct Wait_Row {
    Life State;
    Life Close, Exit, Session_End;
};

constexpr std::array<Wait_Row, 10> Waits = {{
    // clang-format off
    // state              close                exit                session ends
    {New,                 Close_Waiting,       Exit_Waiting,       End_Waiting},
    {Starting,            Starting_Then_Close, Starting_Then_Exit, Starting_Then_End},
    {Starting_Then_Close, Starting_Then_Close, Starting_Then_Exit, Starting_Then_End},
    {Starting_Then_Exit,  Starting_Then_Exit,  Starting_Then_Exit, Starting_Then_End},
    {Starting_Then_End,   Starting_Then_End,   Starting_Then_End,  Starting_Then_End},
    {Ready,               Close_Waiting,       Exit_Waiting,       End_Waiting},
    {Close_Waiting,       Close_Waiting,       Exit_Waiting,       End_Waiting},
    {Exit_Waiting,        Exit_Waiting,        Exit_Waiting,       End_Waiting},
    {End_Waiting,         End_Waiting,         End_Waiting,        End_Waiting},
    {Ended,               Ended,               Ended,              Ended},
    // clang-format on
}};

constexpr bool In_Order() {
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (static_cast<std::size_t>(Rows[i].State) != i ||
            static_cast<std::size_t>(Waits[i].State) != i)
            return false;
    return true;
}
static_assert(In_Order(), "one row per state, in the order of the enum");

const Life_Row& Row(Life life) {
    return Rows[static_cast<std::size_t>(life)];
}

const Wait_Row& Waits_Of(Life life) {
    return Waits[static_cast<std::size_t>(life)];
}

constexpr const char* Step_Names[] = {"None", "Ask", "Wait", "Close", "Exit"};

} // namespace

const char* Life_Name(Life life) {
    return Row(life).Name;
}

const char* End_Step_Name(End_Step step) {
    return Step_Names[static_cast<std::size_t>(step)];
}

bool Window_Life::Starting() const {
    return Row(State_).Starting;
}

bool Window_Life::Waiting() const {
    return Row(State_).Waiting;
}

bool Window_Life::Start_Up_Begins() {
    if (State_ != Life::New) return false;
    State_ = Life::Starting;
    return true;
}

bool Window_Life::Start_Up_Ends() {
    State_ = Row(State_).After_Start_Up;
    return Waiting();
}

End_Step Window_Life::Close_Asked(bool operation_runs) {
    if (operation_runs && !Row(State_).Silent) return End_Step::Ask;
    if (operation_runs || Starting()) {
        State_ = Waits_Of(State_).Close;
        return End_Step::Wait;
    }
    State_ = Life::Ended;
    return End_Step::Close;
}

End_Step Window_Life::Exit_Asked(bool operation_runs) {
    if (operation_runs && !Row(State_).Silent) return End_Step::Ask;
    if (operation_runs || Starting()) {
        State_ = Waits_Of(State_).Exit;
        return End_Step::Wait;
    }
    State_ = Life::Ended;
    return End_Step::Exit;
}

End_Step Window_Life::Stop_Confirmed(bool exit, bool operation_runs) {
    if (!operation_runs) return exit ? End_Step::Exit : End_Step::Close;
    State_ = exit ? Waits_Of(State_).Exit : Waits_Of(State_).Close;
    return End_Step::Wait;
}

void Window_Life::Session_Ends() {
    State_ = Waits_Of(State_).Session_End;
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
