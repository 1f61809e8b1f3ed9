#include "cli/produce.h"

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "cli/board_link.h"
#include "cli/cli_support.h"
#include "cli/job.h"
#include "production/board_loop.h"
#include "production/plan.h"
#include "production/serial_store.h"
#include "production/station.h"
#include "production/unit_log.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"

#include <QJsonObject>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace orvane::cli {

namespace {

using namespace orvane::production;

constexpr const char* Default_Log = "orvane-units.csv";

std::string Port_Name(const Port_Spec& port) {
    return port.Type == Port_Spec::Kind::Slot ? "COM-" + std::to_string(port.Number) : port.Text;
}

// What the station says, as the command line prints it: human lines on
// standard output (each also a status event with --json), the units as lines
// or unit events, errors on standard error. The station calls it under its
// lock, so lines of several boards never mix.
class Console_Listener : public Station_Listener {
  public:
    explicit Console_Listener(Console& console) : Console_(console) {}

    void Board_Ready(const std::string& port) override { Say("board ready on " + port); }
    void Waiting_For_Chip(const std::string& port, const std::string& chip, Socket_Holds holds,
                          const std::string& signature) override {
        std::string seen;
        if (holds == Socket_Holds::No_Answer)
            seen = " (the board does not answer)";
        else if (holds == Socket_Holds::Other_Chip)
            seen = " (the socket holds a chip that answers " + signature + ")";
        Say("waiting for an " + chip + " on " + port + seen);
    }
    void Unit_Finished(const Unit_Record& record) override;
    void Board_Lost(const std::string&, const std::string& text) override { Console_.Error(text); }
    void Board_Text(const std::string& port, const std::string& text) override {
        Say("[" + port + "] " + text);
    }
    void Trace(const std::string& port, const std::string& line) override {
        Console_.Trace("[" + port + "] " + line);
    }
    void Notice(const std::string& text) override { Console_.Error(text); }

  private:
    void Say(const std::string& text) {
        Console_.Info(text);
        Console_.Event(QJsonObject{{"event", "status"}, {"text", Q(text)}});
    }

    Console& Console_;
};

void Console_Listener::Unit_Finished(const Unit_Record& record) {
    if (Console_.Json()) {
        QJsonObject event{{"event", "unit"}};
        const auto values = Unit_Values(record);
        const auto& columns = Unit_Log_Columns();
        for (std::size_t i = 0; i < columns.size(); ++i)
            event[Q(columns[i])] = Q(values[i]);
        event["unit"] = static_cast<double>(record.Unit);
        event["seconds"] = Round_Seconds(record.Seconds); // as the log has it
        Console_.Event(event);
        return;
    }
    const bool passed = record.Result == Unit_Result::Pass;
    std::string line = "[" + record.Port + "] unit " + std::to_string(record.Unit) + ": " +
                       Result_Text(record.Result);
    if (!record.Fail_Address.empty()) line += " at " + record.Fail_Address;
    if (!passed && !record.Status.empty()) line += " (" + record.Status + ")";
    if (!record.Serial.empty()) line += "  serial " + record.Serial + (passed ? "" : " (not used)");
    if (!record.Signature.empty()) line += "  " + record.Signature;
    if (!record.Crc32.empty()) line += "  CRC-32 " + record.Crc32;
    if (record.Result != Unit_Result::Aborted) line += "  " + Format_Seconds(record.Seconds) + " s";
    Console_.Info(line);
}

// A board's presenter on Qt's event loop. A Ctrl-C (or SIGTERM, SIGHUP,
// SIGQUIT) does not cut the running step short: it becomes the station's stop
// request, which ends the unit after its step.
class Qt_Board_Presenter : public Qt_Event_Presenter<Board_Presenter> {
  public:
    Qt_Board_Presenter(Qt_Event_Platform& platform, Station& station, const std::string& port,
                       bool show_status)
        : Qt_Event_Presenter(platform, station, port, show_status), Station_(station) {}

    void Pump_Events() override {
        Qt_Event_Presenter::Pump_Events();
        if (Interrupted()) Station_.Request_Stop(Interrupt_Name());
    }

  private:
    Station& Station_;
};

// One board, on the thread that calls it: its own port, event loop and logic,
// running the board loop until the station is finished or the board is lost.
void Run_Board(const Produce_Setup& setup, const Port_Spec& port, const Plan& plan,
               Station& station) {
    const std::string name = Port_Name(port);
    Qt_Event_Platform platform;
    Qt_Serial_Port qport;
    Logging_Port logging(qport, [&](const std::string& line) { station.Trace(name, line); });
    Qt_Board_Presenter ui(platform, station, name, setup.Opt.Verbose);
    App app(ui, setup.Opt.Verbose ? static_cast<Serial_Port&>(logging) : qport);
    Connect_Board(app, qport, platform, setup.Opt.Com_Maps);
    platform.Start_Tick();
    int slot = port.Number;
    if (port.Type == Port_Spec::Kind::Path) {
        std::error_code ignored;
        if (!std::filesystem::exists(port.Text, ignored)) {
            station.Board_Lost(name, port.Text + ": no such device");
            return;
        }
        slot = Slot_For_Path(qport, port.Text);
        qport.Map_Slot(slot, port.Text); // kept even when detection found it
    }
    Board_Loop loop(app, ui, station, plan, name, slot);
    loop.Run();
    if (app.Port.Is_Open()) app.Port.Close();
}

// Every board on a thread of its own, until the station is finished.
void Run_Boards(const Produce_Setup& setup, const Plan& plan, Station& station) {
    std::vector<std::unique_ptr<QThread>> threads;
    for (const Port_Spec& port : setup.Ports) {
        threads.emplace_back(QThread::create(
            [&setup, &port, &plan, &station] { Run_Board(setup, port, plan, station); }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();
}

// The summary line and the result event; answers the exit code.
int Report_Summary(Station& station, Console& console) {
    if (Interrupted()) station.Request_Stop(Interrupt_Name());
    const Station_Summary s = station.Summary();
    char text[200];
    std::snprintf(text, sizeof text,
                  "%ld units: %ld passed, %ld failed%s, yield %.1f %%, mean %.2f s per unit",
                  s.Units, s.Passed, s.Failed,
                  s.Stopped ? (", " + std::to_string(s.Stopped) + " stopped").c_str() : "", s.Yield,
                  s.Mean_Seconds);
    console.Info(text);
    int code = s.Board_Lost ? Exit_No_Board : s.Fault ? Exit_Bad_Input : Exit_Ok;
    if (code == Exit_Ok && s.Stop_Requested && !s.Count_Reached) code = Interrupted_Exit();
    console.Event(QJsonObject{{"event", "result"},
                              {"command", "produce"},
                              {"ok", code == Exit_Ok},
                              {"exit", code},
                              {"units", static_cast<double>(s.Units)},
                              {"passed", static_cast<double>(s.Passed)},
                              {"failed", static_cast<double>(s.Failed)},
                              {"stopped", static_cast<double>(s.Stopped)},
                              {"yield", s.Yield},
                              {"mean_s", s.Mean_Seconds}});
    return code;
}

Plan Plan_Of(const Produce_Setup& setup) {
    const Options& o = setup.Opt;
    Plan plan;
    plan.Chip = setup.Chip;
    plan.Steps = setup.Steps;
    plan.Lock_Level = o.Lock_Level;
    plan.Image_File = o.Arguments[0];
    plan.Format = Image_Format_For(o, o.Arguments[0]);
    plan.Image = setup.Image;
    plan.Image_End = setup.Image_End;
    plan.Count = o.Count;
    return plan;
}

} // namespace

int Run_Produce(const Produce_Setup& setup, Console& console) {
    const Options& o = setup.Opt;
    auto refuse = [&](const std::string& error) {
        return Refuse(console, Exit_Bad_Input, "produce", error);
    };
    const Plan plan = Plan_Of(setup);
    // Everything is checked before any port opens.
    Serial_Field field;
    std::optional<Serial_State> state;
    const std::string log_path = o.Log.empty() ? Default_Log : o.Log;
    // The state and the lock go beside the log itself, however it is named.
    std::string log_file, ignored;
    if (!Follow_Links(log_path, log_file, ignored)) log_file = log_path;
    const std::string state_path = log_file + ".serial";
    if (!o.Serial.empty())
        if (std::string error = Check_Serial_Field(plan, o.Serial, o.Serial_Overwrite, field);
            !error.empty())
            return refuse(error);
    // Two runs on one log would hand out the same numbers: the second is
    // refused. A lock left by a run that was killed is taken over.
    Use_Lock lock;
    Lock_Holder holder;
    std::string reason;
    switch (lock.Take(log_file, "orvane-cli produce",
                      {{"log", log_file}, {"serial-number state", state_path}}, holder, reason)) {
    case Use_Lock::Taken::Held:
        return refuse(log_path + " is in use by another orvane-cli produce run" +
                      (holder.Process > 0 ? " (PID " + std::to_string(holder.Process) + ")" : ""));
    case Use_Lock::Taken::Failed:
        if (Log_Check check; !Check_Log(log_path, check, reason)) return refuse(reason);
        return refuse(log_path + ": its lock " + Lock_Path_Of(log_file) +
                      " can't be taken: " + reason);
    case Use_Lock::Taken::Yes:
        break;
    }
    // Neither file may be the settings file, nor one another run keeps.
    for (const std::string& path : {log_path, state_path})
        if (const std::string held = Held_File_Text(path, Settings_Path(o)); !held.empty())
            return refuse(held + "; give another --log");
    // Read under the lock: the last run has written all it will.
    if (!o.Serial.empty())
        if (std::string error = Load_State(state_path, field, state); !error.empty())
            return refuse(error);
    Log_Check check;
    if (std::string error; !Check_Log(log_path, check, error)) return refuse(error);

    Console_Listener listener(console);
    Unit_Log_File log;
    Station station(listener, log, {o.Count, check.Units, "Ctrl-C", {}, check.Passed_Serials});
    std::optional<Serial_File> serials;
    if (std::string error; !log.Open(log_path, check, error)) return refuse(error);
    if (state) {
        serials.emplace(state_path, field, *state);
        station.Use_Serials(*serials, field);
        if (std::string error; !station.Retire_Aborted(error)) return refuse(error);
        const Serial_State& now = serials->State();
        if (!now.Free.empty() || now.Next != field.Start)
            console.Info("serial numbers go on from " + std::to_string(serials->Next_Number()) +
                         " (" + state_path + ")");
    }
    console.Info("Producing " + setup.Chip + " units from " + o.Arguments[0] + " on " +
                 std::to_string(setup.Ports.size()) +
                 (setup.Ports.size() == 1 ? " board" : " boards") + "; log: " + log_path +
                 (o.Count ? "; until " + std::to_string(o.Count) + " passed" : "; Ctrl-C ends"));
    Run_Boards(setup, plan, station);
    return Report_Summary(station, console);
}

} // namespace orvane::cli
