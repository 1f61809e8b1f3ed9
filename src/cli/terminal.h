#pragma once
// The terminal side of orvane-cli: where its texts go (Console), the presenter
// the logic talks to (Terminal_Presenter) and the signals that stop a run.

#include "base/serial_port.h"
#include "operations/logging_port.h"
#include "qtport/qt_events.h"
#include "state/app_state.h"
#include "state/memory_presenter.h"

#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace orvane {}

namespace orvane::cli {

// Every text of one run. Status lines go to standard output, messages and
// errors to standard error; the progress bar is drawn on standard error only
// when it is a terminal. With JSON on, standard output carries one JSON object
// per line instead.
class Console {
  public:
    Console(bool json, bool quiet, bool bar);

    bool Json() const { return Json_; }
    bool Quiet() const { return Quiet_; }

    void Status(const std::string& text);  // a status text of the logic
    void Info(const std::string& text);    // a human line on stdout (not in JSON)
    void Error(const std::string& text);   // a line on stderr, always shown
    void Warning(const std::string& text); // "warning: " and the text on stderr, always shown
    void Message(const std::string& text); // a message box of the logic
    void Trace(const std::string& text);   // a --verbose line on stderr
    void Progress_Max(int value);
    void Progress_Value(int value);
    void Event(const QJsonObject& object); // one JSON line (JSON mode only)
    void End_Bar();

    // While set, status texts, messages and alerts are swallowed (port probes).
    bool Muted = false;

  private:
    void Draw_Bar(long done, long total, bool force);

    bool Json_, Quiet_, Bar_;
    bool Bar_Shown_ = false;
    int Max_ = 0;
    int Last_Percent_ = -1;
    std::chrono::steady_clock::time_point Started_, Last_Draw_;
};

class Terminal_Presenter : public Qt_Event_Presenter<Memory_Presenter> {
  public:
    Terminal_Presenter(Console& console, Qt_Event_Platform& platform)
        : Qt_Event_Presenter(platform), Console_(console) {}

    void Set_Activity_Status(const std::string& text) override;
    void Set_Progress_Max(int value) override;
    void Set_Progress_Value(int value) override;
    void Show_Message(const std::string& text) override;
    void Show_Alert(Alert_Kind kind) override;
    void Show_Notice(const std::string& text, const std::string& brief) override;

    std::vector<std::string> Messages; // every message shown, in order

  private:
    Console& Console_;
};

// Ctrl-C, and SIGTERM, SIGHUP and SIGQUIT alike: the first asks the running
// operation to stop after the current exchange (the board still gets its end
// command); the same signal again ends the program. SIGPIPE is ignored: a
// closed output is noticed by the write that fails (Write_Out).
void Install_Interrupt_Handler();
bool Interrupted();
// The signal that asked for the stop, 0 before one came.
int Interrupt_Signal_Number();
// The exit code of a run that was stopped so: 128 + the signal's number (130
// for Ctrl-C).
int Interrupted_Exit();
// Who asked for the stop, as a stopped unit's status says it: "Ctrl-C",
// "SIGTERM", ...
std::string Interrupt_Name();
// "interrupted" (Ctrl-C), "interrupted by SIGTERM"
std::string Interrupted_Text();

// Writes `text` to `stream` and flushes it; false when it was not written.
// Every line of the program goes through here. A stream (standard output or
// error) whose reader has gone (EPIPE; SIGPIPE is ignored once the handler is
// installed) is written no more, and the run stops as after SIGTERM: the
// current exchange, the board's end command, then Exit_Output_Closed.
bool Write_Out(std::FILE* stream, const std::string& text);
// A write failed so: the run ends with Exit_Output_Closed and says
// Output_Closed_Text on standard error while that can still be written.
bool Output_Closed();
std::string Output_Closed_Text();

// A text for a JSON value.
inline QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Reports a command line or a job that is refused before it starts: the error,
// and the result event. Answers `code`.
int Refuse(Console& console, int code, std::string_view command, const std::string& error);

} // namespace orvane::cli
