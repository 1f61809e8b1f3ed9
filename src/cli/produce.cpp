/*
 * Runs a production from the command line and prints what comes of it. Run_Produce gathers the
 * setup into a request and opens the run with it; Run_Boards then starts the boards and waits
 * until they are done, and Report_Summary turns the station's counts into the closing line and the
 * exit code. Meanwhile the station reports through Console_Listener, which writes to the console
 * as text or as JSON events. The summary has to come last, because it reads counts that the boards
 * are still changing before that.
 */
#include "cli/produce.h"

#include "base/image_sums.h"
#include "cli/cli_support.h"
#include "cli/job.h"
#include "cli/store_command.h"
#include "operations/outcome_words.h"
#include "production/run.h"
#include "production/unit_log.h"
#include "qtport/production_boards.h"
#include "store/store_address.h"

#include <QJsonObject>

#include <cstdio>

namespace orvane::cli {

namespace {

using namespace orvane::production;

// Slot 3 is named "COM-3"; a device path or a USB adapter keeps the text it was chosen by. The
// messages and the unit lines carry this name.
std::string Port_Name(const Port_Choice& port) {
    return port.Type == Port_Choice::Kind::Slot ? "COM-" + std::to_string(port.Number) : port.Text;
}

// What the station says, as the command line prints it: human lines on
// standard output (each also a status event with --json), the units as lines
// or unit events, errors on standard error. The station calls it one call at
// a time, so lines of several boards never mix.
class Console_Listener : public Station_Listener {
  public:
    // Only a reference is kept, so the console has to outlive the listener.
    explicit Console_Listener(Console& console) : Console_(console) {}

    void Board_Ready(const std::string& port) override { Say("board ready on " + port); }
    void Waiting_For_Count(const std::string& port) override {
        Say("[" + port +
            "] waiting: the count is reached (the chip in the socket is programmed "
            "if a running unit fails)");
    }
    void Waiting_For_Chip(const std::string& port, const std::string& chip, Socket_Holds holds,
                          const std::string& signature) override {
        // Stays empty unless the board is silent or holds another chip, so the plain waiting line
        // has nothing added to it.
        std::string seen;
        if (holds == Socket_Holds::No_Answer)
            seen = " (the board does not answer)";
        else if (holds == Socket_Holds::Other_Chip) {
            // "the socket holds 1E5106 (AT89S51)": named when the catalogue knows it.
            seen = " (" + Wrong_Chip_Text(signature, nullptr) + ")";
        }
        Say("waiting for an " + chip + " on " + port + seen);
    }
    void Unit_Finished(const Unit_Record& record) override;
    void Board_Lost(const std::string&, const std::string& text) override { Console_.Error(text); }
    void Board_Text(const std::string& port, const std::string& text) override {
        Say("[" + port + "] " + text);
    }
    // The port is put in front because the traffic of several boards goes to the same output.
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
    // With --json a unit is reported by its event alone, and the text line below is not built.
    if (Console_.Json()) {
        QJsonObject event{{"event", "unit"}};
        // Values and column names are matched by position, so Unit_Values has to give a value for
        // each column, in the same order.
        const auto values = Unit_Values(record);
        const auto& columns = Unit_Log_Columns();
        for (std::size_t i = 0; i < columns.size(); ++i)
            event[Q(columns[i])] = Q(values[i]);
        // The loop has stored each column as text. These two are numbers for the reader of the
        // JSON, so they must be set after it, or the text would replace them.
        event["unit"] = static_cast<double>(record.Unit);
        event["seconds"] = Round_Seconds(record.Seconds); // as the log has it
        if (!record.Not_Recorded.empty()) event["not_recorded"] = Q(record.Not_Recorded);
        Console_.Event(event);
        return;
    }
    const bool passed = record.Result == Unit_Result::Pass;
    std::string line = "[" + record.Port + "] unit " + std::to_string(record.Unit) + ": ";
    // A pass only once its record is kept: the chip was read back, and
    // nothing lists it.
    if (passed && !record.Not_Recorded.empty()) {
        line += "programmed" + (record.Serial.empty() ? std::string() : " as " + record.Serial) +
                ", NOT RECORDED: " + record.Not_Recorded;
        Console_.Info(line);
        return;
    }
    line += Result_Text(record.Result);
    // From here on a part is added only when the record has it, so a unit stopped early gives a
    // short line and not one with gaps.
    if (!record.Fail_Address.empty()) line += " at " + record.Fail_Address;
    if (!passed && !record.Status.empty()) line += " (" + record.Status + ")";
    if (!record.Serial.empty())
        line += "  serial " + record.Serial +
                (record.Fate == Serial_Fate::Spent         ? " (spent: it may be in the chip)"
                 : record.Fate == Serial_Fate::Handed_Back ? " (not used)"
                                                           : "");
    if (!record.Signature.empty()) line += "  " + record.Signature;
    if (!record.Crc32.empty()) line += "  CRC-32 " + record.Crc32;
    if (record.Result != Unit_Result::Aborted) line += "  " + Format_Seconds(record.Seconds) + " s";
    // Only results other than a pass get here with this text, as an unrecorded pass has already
    // returned above.
    if (!record.Not_Recorded.empty()) line += "  NOT RECORDED: " + record.Not_Recorded;
    Console_.Info(line);
}

// Every board on a thread of its own, until the station is finished. A
// Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT) does not cut the running step short: it
// becomes the station's stop request, which ends the unit after its step.
void Run_Boards(const Produce_Setup& setup, const Plan& plan, Station& station) {
    Board_Options options;
    options.Verbose = setup.Opt.Verbose;
    options.Com_Maps = setup.Opt.Com_Maps;
    // Captures nothing: the interrupt is asked for through Interrupted(), and the station to stop
    // is handed in by the caller.
    options.Check_Stop = [](Station& s) {
        if (Interrupted()) s.Request_Stop(Interrupt_Name());
    };
    // Each port becomes a name, a slot number and a device, with 0 or an empty text for what
    // doesn't apply. Slot 3 gives "COM-3", 3 and no device; the path /dev/ttyUSB0 gives that path
    // as name and device, with 0 between. A USB adapter is named by its text but opened by
    // port.Device.
    std::vector<Board_Port> ports;
    for (const Port_Choice& port : setup.Ports)
        ports.push_back({Port_Name(port), port.Type == Port_Choice::Kind::Slot ? port.Number : 0,
                         port.Type == Port_Choice::Kind::Path  ? port.Text
                         : port.Type == Port_Choice::Kind::Usb ? port.Device
                                                               : std::string()});
    Production_Boards boards;
    boards.Start(options, ports, plan, station);
    // Returns only when the boards have ended. Until then they work with the station, which the
    // caller goes on to read.
    boards.Wait();
}

// The summary line and the result event; answers the exit code.
int Report_Summary(Station& station, Console& console) {
    // Asked once more, so that a Ctrl-C that came after the boards' last look still counts. It
    // must stand before the summary is taken, which holds Stop_Requested.
    if (Interrupted()) station.Request_Stop(Interrupt_Name());
    const Station_Summary s = station.Summary();
    char text[200];
    // Counts of zero are left out: 2 stopped and 1 lost give ", 2 stopped, 1 lost", and a run
    // without any of them adds nothing to the line.
    const std::string others =
        (s.Stopped ? ", " + std::to_string(s.Stopped) + " stopped" : std::string()) +
        (s.Lost ? ", " + std::to_string(s.Lost) + " lost" : std::string()) +
        (s.Not_Recorded ? ", " + std::to_string(s.Not_Recorded) + " NOT RECORDED" : std::string());
    // Writes at most 199 characters and the closing zero; a longer line would be cut.
    std::snprintf(text, sizeof text,
                  "%ld units: %ld passed, %ld failed%s, yield %.1f %%, mean %.2f s per unit",
                  s.Units, s.Passed, s.Failed, others.c_str(), s.Yield, s.Mean_Seconds);
    console.Info(text);
    // The log, the store or the serial-number state that failed the running
    // production is its own code: the run was set up right (a run refused
    // before it starts is bad input, 2).
    int code = s.Board_Lost ? Exit_No_Board : s.Fault ? Exit_Records_Failed : Exit_Ok;
    // A lost board or a records fault keeps its own code even after a Ctrl-C. An interrupt after
    // the count was reached is still a success: with --count 50 and 50 units passed, the code
    // stays Exit_Ok.
    if (code == Exit_Ok && s.Stop_Requested && !s.Count_Reached) code = Interrupted_Exit();
    // Failed units alone don't make "ok" false: 10 units with 3 failed still end with Exit_Ok, and
    // the reader takes the failures from the counts.
    console.Event(QJsonObject{{"event", "result"},
                              {"command", "produce"},
                              {"ok", code == Exit_Ok},
                              {"exit", code},
                              {"units", static_cast<double>(s.Units)},
                              {"passed", static_cast<double>(s.Passed)},
                              {"failed", static_cast<double>(s.Failed)},
                              {"stopped", static_cast<double>(s.Stopped)},
                              {"lost", static_cast<double>(s.Lost)},
                              {"not_recorded", static_cast<double>(s.Not_Recorded)},
                              {"yield", s.Yield},
                              {"mean_s", s.Mean_Seconds}});
    return code;
}

// Needs the image file as first argument, which Use_Job_File also sees to for --job. The image is
// copied, as `setup` is constant and its image is used again for the opening line.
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
    // Refused before anything is opened, since the repair works on a file that a run with a store
    // doesn't have.
    if (o.Repair_Serial_State && !o.Store.empty())
        return Refuse(console, Exit_Bad_Input, "produce",
                      "--repair-serial-state mends the serial-number state beside a log; the "
                      "station database " +
                          o.Store + " keeps no such file");
    Run_Request request;
    request.Job = Plan_Of(setup);
    request.Serial = o.Serial;
    request.Serial_Overwrite = o.Serial_Overwrite;
    request.Log = o.Log;
    request.Job_File = o.Job;
    request.Repair_Serial_State = o.Repair_Serial_State;
    request.Settings_File = Settings_Path(o);
    request.Store = Store_Of(o);
    // Made before the run that is given it, so it is destroyed after it.
    Console_Listener listener(console);
    Production_Run run;
    std::string error;
    std::vector<std::string> said;
    if (!run.Open(request, listener, error, said))
        return Refuse(console, Exit_Bad_Input, "produce", error);
    // Reached only when the run has opened; a refused one prints its error and none of these
    // lines.
    for (const std::string& line : said)
        console.Info(line);
    // Log_Path names the log or the store, whichever the run writes to. With two ports, a log and
    // --count 50 the line ends in "on 2 boards; log: ", the path and "; until 50 passed".
    console.Info(
        "Producing " + setup.Chip + " units from " + o.Arguments[0] + " (CRC-32 " +
        Crc_Over(setup.Image, setup.Image_End) + ") on " + std::to_string(setup.Ports.size()) +
        (setup.Ports.size() == 1 ? " board" : " boards") +
        (o.Store.empty() ? "; log: " + run.Log_Path()
                         : "; store: " + run.Log_Path() + " as station " +
                               (o.Station.empty() ? store::Default_Station() : o.Station)) +
        (o.Count ? "; until " + std::to_string(o.Count) + " passed" : "; Ctrl-C ends"));
    // The boards get the plan held by the opened run, not the one put into the request.
    Run_Boards(setup, run.Job(), run.Station_Of());
    return Report_Summary(run.Station_Of(), console);
}

} // namespace orvane::cli
