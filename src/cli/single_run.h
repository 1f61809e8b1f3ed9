#pragma once
// One run of a command on one board (or on none): the logic with a terminal
// presenter, the port, and the result reported at the end.

#include "cli/job.h"
#include "cli/terminal.h"
#include "operations/channel.h"
#include "operations/chip.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"
#include "qtport/simulated_board.h"

#include <QJsonObject>

#include <string>
#include <vector>

namespace orvane::cli {

class Single_Run {
  public:
    // A command that needs no open board.
    using Step = int (Single_Run::*)();
    // An operation on the chip; answers the operation's result.
    using Operation = Chip_Outcome (Single_Run::*)();

    Single_Run(Job& job, Console& console);
    ~Single_Run();
    Single_Run(const Single_Run&) = delete;
    Single_Run& operator=(const Single_Run&) = delete;

    int Run(Step step);
    // Opens the board, checks the signature, runs the operation; `done` ends a
    // run whose operation passed.
    int Run_On_Board(Operation operation, Step done);

    int Chips();
    int Checksum();
    int Ports();

    Chip_Outcome Identify();
    Chip_Outcome Detect();
    // A mode that needs nothing before it and reports nothing after it.
    template <Mode M> Chip_Outcome Just() { return Run_Operation(App_, M, Make_Job()); }
    Chip_Outcome Read_Lock();
    Chip_Outcome Lock();
    Chip_Outcome Read();
    Chip_Outcome Auto();
    Chip_Outcome Compare();

    int Done();
    int Save_Read();
    int Report_Verified();
    // After a run that may have written: the sums of what was read back, or
    // "Written, not verified" when nothing was.
    int Written_Done();

  private:
    // Reports the result; `said`: the error has been shown already (it goes
    // into the result event only).
    int Finish(int code, const std::string& error = {}, bool said = false);
    void Choose_Chip();
    int Start_Board();
    int Open_Board();
    int Open_Slot(int slot);
    int Operate(Operation operation, Step done);
    int Fail(const Chip_Outcome& outcome);
    // The job of this run: the chip, the steps and lock level of the options,
    // the image's file name.
    Chip_Job Make_Job() const;
    // Chooses the COM item with every text held back; answers what the board
    // said to "90", and whether the port opened.
    bool Probe(int slot, std::string& answer);
    std::string Probe_State(int slot, QJsonObject& entry);
    // The first slot whose board answers, or 0; the ports found in use by
    // another program are added to `in_use`, as sentences, and the devices
    // left unasked (no USB adapter, no --probe-all) counted in `not_asked`.
    int Find_Board(std::vector<std::string>& in_use, int& not_asked);
    bool Asked(int slot);
    // Every line of wire traffic passes here: shown with --verbose.
    void Watch_Wire(const std::string& line);
    // An end command the board did not confirm, as a warning: the result
    // stands, the board may not have left programming mode.
    void Warn_End_Fault(const Chip_Outcome& outcome);
    std::string Not_In_Socket(const Chip_Outcome& outcome) const;
    void Keep_Lock_Bits(const Lock_Values& lock);
    void Report_Mismatch(const Verify_Failure& f);
    // Every range a compare found, as lines and into the result.
    void Report_Comparison(const Image_Comparison& found);
    void Report_Sums(const std::string& label, int end, const std::string& note,
                     const QString& source);

    Job& Job_;
    const Options& Opt_;
    Console& Console_;
    Qt_Event_Platform Platform_;
    Qt_Serial_Port Qport_;
    Logging_Port Logging_;
    Terminal_Presenter Ui_;
    App App_;
    Steady_Clock Clock_;
    Board Board_;
    Simulated_Board Sim_;
    QJsonObject Result_;
    Chip_Outcome Outcome_; // how the operation ended
    Step_Set Steps_;       // what auto runs; the signature check may stand for detect
    Lock_Values Lock_;     // the lock bits asked for
    const Device_Record* Chip_ = nullptr;
    std::string Device_;
};

} // namespace orvane::cli
