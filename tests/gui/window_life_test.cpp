// The main window's life as plain logic: from a new window, a row's events in
// order, then the answer to the last one and the state it leaves.

#include "ui/window_life.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::testing {
namespace {

using ui::End_Step;
using ui::Life;

// An event, with whether an operation runs as it comes ("_Running").
enum class Event {
    // Reports whether start-up may begin. It answers "yes" on a new window and "no" once start-up
    // has already run or the window has been closed.
    Load,
    // A "yes" here means that an end asked for during start-up is now due: Load, Close,
    // Start_Up_Ended moves Starting_Then_Close to Close_Waiting. The window isn't closed by this;
    // the wait remains for Try_End to settle.
    Start_Up_Ended,
    Close,
    // The running flag decides between asking and acting. In Ready, a plain Close ends the window,
    // while this one answers "Ask" and leaves the state alone until a Yes arrives.
    Close_Running,
    Exit,
    Exit_Running,
    // The operation may finish while the question is still open, so a Yes comes with or without
    // one running. Without one the answer is "Close" at once; with one it is "Wait" and the state
    // becomes Close_Waiting.
    Yes_To_Close,
    Yes_To_Close_Running,
    Yes_To_Exit,
    Yes_To_Exit_Running,
    // Has no running variant because the call takes no flag. Its effect shows in later events: a
    // Close_Running after it answers "Wait" where it would otherwise answer "Ask".
    Session_Ends,
    // A fresh look at a waiting end. It answers "Wait" while start-up or an operation holds the
    // window, "None" if nothing waits, and otherwise the step that is now due.
    Try_End,
    Try_End_Running,
};

// The answer to an event: a step, "yes"/"no" for start-up's begin and end, or
// "-" for the session's end.
std::string Apply(ui::Window_Life& life, Event event) {
    const auto yes_no = [](bool answer) { return std::string(answer ? "yes" : "no"); };
    // Steps become their names so that one string column in the table can hold them beside "yes",
    // "no" and "-".
    const auto step = [](End_Step answer) { return std::string(ui::End_Step_Name(answer)); };
    switch (event) {
    case Event::Load:
        return yes_no(life.Start_Up_Begins());
    case Event::Start_Up_Ended:
        return yes_no(life.Start_Up_Ends());
    case Event::Close:
        return step(life.Close_Asked(false));
    case Event::Close_Running:
        return step(life.Close_Asked(true));
    case Event::Exit:
        return step(life.Exit_Asked(false));
    case Event::Exit_Running:
        return step(life.Exit_Asked(true));
    case Event::Yes_To_Close:
        // The first argument tells an exit from a close, the second whether an operation still
        // runs. Keep that order in all four Yes cases.
        return step(life.Stop_Confirmed(false, false));
    case Event::Yes_To_Close_Running:
        return step(life.Stop_Confirmed(false, true));
    case Event::Yes_To_Exit:
        return step(life.Stop_Confirmed(true, false));
    case Event::Yes_To_Exit_Running:
        return step(life.Stop_Confirmed(true, true));
    case Event::Session_Ends:
        life.Session_Ends();
        return "-";
    case Event::Try_End:
        return step(life.Try_End(false));
    case Event::Try_End_Running:
        return step(life.Try_End(true));
    }
    // Reached only by a value outside the enumerators, since each case returns. No row expects
    // "?", so such a value would fail the comparison.
    return "?";
}

// Rows are filled by position, so the order of the fields is part of the table; the two flags at
// the end are easily swapped unnoticed.
struct Row {
    const char* What;
    std::vector<Event> Events;
    std::string Answer; // to the last event
    Life State;
    // Expected from the window's own queries. In the table Starting goes with the Starting states,
    // and Waiting with any state that holds a pending end, so Starting_Then_Close has both and
    // Ready neither.
    bool Starting, Waiting;
};

// Replays each row on its own window and compares the last answer, the state and both flags.
TEST(Window_Life, EventsTakeTheWindowFromStateToState) {
    using enum Event;
    using enum Life;
    // A "Close" or "Exit" answer doesn't always mean Ended. After Yes_To_Close_Running, Try_End
    // answers "Close" but goes back to Ready; only the Close event that follows reaches Ended.
    // Rows whose text starts with "..." continue the sentence of the row before, but not its
    // events: each lists its full sequence from a new window.
    const Row rows[] = {
        // clang-format off
        {"start-up locks the window", {Load}, "yes", Starting, true, false},
        {"start-up runs once", {Load, Start_Up_Ended, Load}, "no", Ready, false, false},
        {"a close with nothing running ends the window",
         {Load, Start_Up_Ended, Close}, "Close", Ended, false, false},
        {"Exit with nothing running ends the program",
         {Load, Start_Up_Ended, Exit}, "Exit", Ended, false, false},
        {"a close while an operation runs asks first",
         {Load, Start_Up_Ended, Close_Running}, "Ask", Ready, false, false},
        {"so does Exit", {Load, Start_Up_Ended, Exit_Running}, "Ask", Ready, false, false},
        {"Yes stops the operation and the close waits for it",
         {Load, Start_Up_Ended, Yes_To_Close_Running}, "Wait", Close_Waiting, false, true},
        {"Yes to Exit waits to end the program",
         {Load, Start_Up_Ended, Yes_To_Exit_Running}, "Wait", Exit_Waiting, false, true},
        {"Yes after the operation ended closes at once",
         {Load, Start_Up_Ended, Yes_To_Close}, "Close", Ready, false, false},
        {"... or ends the program",
         {Load, Start_Up_Ended, Yes_To_Exit}, "Exit", Ready, false, false},
        {"a waiting close looks again while the operation runs",
         {Load, Start_Up_Ended, Yes_To_Close_Running, Try_End_Running}, "Wait", Close_Waiting,
         false, true},
        {"once it has ended the window closes",
         {Load, Start_Up_Ended, Yes_To_Close_Running, Try_End}, "Close", Ready, false, false},
        {"... and that close ends it",
         {Load, Start_Up_Ended, Yes_To_Close_Running, Try_End, Close}, "Close", Ended, false,
         false},
        {"a waiting exit ends the program",
         {Load, Start_Up_Ended, Yes_To_Exit_Running, Try_End}, "Exit", Ready, false, false},
        {"a second close while the first waits asks again",
         {Load, Start_Up_Ended, Yes_To_Close_Running, Close_Running}, "Ask", Close_Waiting, false,
         true},
        {"an exit wins over a waiting close",
         {Load, Start_Up_Ended, Yes_To_Close_Running, Yes_To_Exit_Running}, "Wait", Exit_Waiting,
         false, true},
        {"a close leaves a waiting exit as it is",
         {Load, Start_Up_Ended, Yes_To_Exit_Running, Yes_To_Close_Running}, "Wait", Exit_Waiting,
         false, true},
        {"with nothing waiting there is nothing to end",
         {Load, Start_Up_Ended, Try_End}, "None", Ready, false, false},
        {"a close during start-up waits for it without a question",
         {Load, Close}, "Wait", Starting_Then_Close, true, true},
        {"one while start-up asks the board asks first",
         {Load, Close_Running}, "Ask", Starting, true, false},
        {"Yes then waits for start-up",
         {Load, Yes_To_Close_Running}, "Wait", Starting_Then_Close, true, true},
        {"Exit during start-up waits for it", {Load, Exit}, "Wait", Starting_Then_Exit, true, true},
        {"the end waits for start-up after its operation has ended",
         {Load, Close, Try_End}, "Wait", Starting_Then_Close, true, true},
        {"start-up's end makes a waiting close due",
         {Load, Close, Start_Up_Ended}, "yes", Close_Waiting, false, true},
        {"... and a waiting exit", {Load, Exit, Start_Up_Ended}, "yes", Exit_Waiting, false, true},
        {"an exit during start-up wins over its close",
         {Load, Close, Exit}, "Wait", Starting_Then_Exit, true, true},
        {"the session's end closes at once when nothing runs",
         {Load, Start_Up_Ended, Session_Ends, Close}, "Close", Ended, false, false},
        {"the session's end asks nothing",
         {Load, Start_Up_Ended, Session_Ends, Close_Running}, "Wait", End_Waiting, false, true},
        {"nor does a close or an exit after it",
         {Load, Start_Up_Ended, Session_Ends, Close_Running, Close_Running, Exit_Running}, "Wait",
         End_Waiting, false, true},
        {"the session's end closes the window once nothing runs",
         {Load, Start_Up_Ended, Session_Ends, Close_Running, Try_End}, "Close", Ready, false,
         false},
        {"the session's end takes over a waiting exit",
         {Load, Start_Up_Ended, Yes_To_Exit_Running, Session_Ends}, "-", End_Waiting, false, true},
        {"the session's end during start-up waits for it and asks nothing",
         {Load, Session_Ends, Close_Running}, "Wait", Starting_Then_End, true, true},
        {"... until start-up has ended",
         {Load, Session_Ends, Close, Start_Up_Ended}, "yes", End_Waiting, false, true},
        {"an ended window stays ended", {Load, Start_Up_Ended, Close, Close}, "Close", Ended, false,
         false},
        {"... and has nothing to end", {Load, Start_Up_Ended, Close, Try_End}, "None", Ended, false,
         false},
        {"a window closed before its start-up never starts", {Close, Load}, "no", Ended, false,
         false},
        // clang-format on
    };
    for (const Row& row : rows) {
        // Adds the row's text to any failure in this pass, which otherwise would point at the same
        // few lines for every row.
        SCOPED_TRACE(row.What);
        // Made anew inside the loop so that no state carries over and rows can be added or
        // reordered freely.
        ui::Window_Life life;
        std::string answer;
        // Each answer overwrites the one before, so those of earlier events go unchecked here. A
        // step whose answer matters needs a row that ends on it.
        for (Event event : row.Events)
            answer = Apply(life, event);
        EXPECT_EQ(answer, row.Answer);
        // Compared by name so that a failure prints readable states. EXPECT_STREQ compares the
        // text, where EXPECT_EQ on C strings would compare pointers.
        EXPECT_STREQ(ui::Life_Name(life.State()), ui::Life_Name(row.State));
        EXPECT_EQ(life.Starting(), row.Starting);
        EXPECT_EQ(life.Waiting(), row.Waiting);
    }
}

} // namespace
} // namespace orvane::testing
