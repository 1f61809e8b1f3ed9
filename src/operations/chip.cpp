#include "operations/chip.h"

#include "base/board_commands.h"
#include "base/hex_text.h"
#include "operations/channel.h"
#include "operations/chip_outcome.h"
#include "operations/code_edit.h"
#include "operations/image_file.h"
#include "operations/operation.h"
#include "operations/outcome_words.h"
#include "state/form.h"
#include "state/lock_rules.h"
#include "state/presenter.h"

#include <array>
#include <string>
#include <utility>

namespace orvane {

namespace {

// An operation takes its job whole: a chip, a box or a file name changed while
// it runs changes nothing under it. Lock Bit3 counts only on a chip that has
// it: a tick left in the disabled box is not a request. A job with an image
// puts it in the code buffer.
void Take_Job(App& app, const Chip_Job& job) {
    auto& s = app.State;
    s.Job = job;
    if (s.Job.Chip && !s.Job.Chip->Lock_Bit3) s.Job.Lock.Bit3 = 0;
    s.Signature_Read.clear();
    if (job.Image) {
        Replace_Code(app, *job.Image, job.Image_End);
        Set_Buffer_Origin(app, Buffer_Kind::File, job.File_Name, job.Image_End);
    }
}

void Set_Lock_Boxes(App& app, const Lock_Values& v) {
    Set_Box(app, Box::Lock_Bit3, v.Bit3);
    Set_Box(app, Box::Lock_Bit2, v.Bit2);
    Set_Box(app, Box::Lock_Bit1, v.Bit1);
}

// READ: the whole chip into the buffer, then its lock bits, kept in the
// outcome. The lock boxes keep what the person ticked: they are what the next
// LOCK (or a job made from the window) writes, and a read of a blank chip
// would clear them unseen. READ LOCK is the one that fills them.
bool Read_Chip(App& app) {
    app.State.Code_End = app.State.Job.Top;
    if (!Read_Code(app)) return false;
    Set_Buffer_Origin(app, Buffer_Kind::Chip, {}, app.State.Job.Top);
    const auto lock = Read_Lock_Bits(app);
    app.State.Lock_Read = lock;
    return lock.has_value();
}

// The chip modes that run one chip command and report how it went: the status
// text before it, then the text of its failure, or "07" and (once the
// operation has ended) the text of its success.
struct Checked_Mode {
    Mode Which;
    const char* Start;
    bool (*Run)(App&);
    const char* Done;
    const char* Failed;
    // The failure text says what the chip holds: not said when the link
    // failed, since then the chip said nothing.
    bool Failed_Is_Finding = false;
};
constexpr std::array<Checked_Mode, 5> Checked_Modes = {{
    {Mode::Read, "Reading .....", Read_Chip, "Reading Complete.", "Reading Fail!!!."},
    // An erase the board never answered (or refused) may not have happened.
    {Mode::Erase, "Erase Device .....", Erase_Chip, "Erase Device Complete.",
     "Erase Device Fail!!!."},
    {Mode::Blank, "Blank checking .....", Blank_Check, "Blank Chip.", "Not Blank Chip!!!.", true},
    {Mode::Program, "Program Chip ...", Program_Code, "Program Chip Complete",
     "Program Chip Fail!!!"},
    {Mode::Verify, "Verify ...", Verify_Code, "Verify Complete.", "Verify Fail!!!."},
}};

const Checked_Mode* Find_Checked_Mode(Mode mode) {
    for (const auto& checked : Checked_Modes)
        if (mode == checked.Which) return &checked;
    return nullptr;
}

bool Is_Chip_Mode(Mode mode) {
    return Find_Checked_Mode(mode) || mode == Mode::Lock || mode == Mode::Detect_ID ||
           mode == Mode::Compare;
}

// A run that broke off because the board went silent or the port closed says
// that, not that the chip failed.
void Say_Link_Fault(App& app) {
    const std::string text = Link_Fault_Sentence(Link_Outcome(app, Op_Result::Failed));
    if (!text.empty()) app.Ui.Set_Activity_Status(text);
}

// A mode's work that went through: "07", and the text of its success, said
// by Run_Mode once the end command is out. A "07" the board does not take
// fails the mode (its link fault says why).
Op_Result Succeeded(App& app, std::string& done, std::string text) {
    Send_Command(app, board::Line(board::Success));
    if (Link_Down(app)) return Op_Result::Failed;
    done = std::move(text);
    return Op_Result::Ok;
}

Op_Result Run_Checked(App& app, const Checked_Mode& checked, std::string& done) {
    app.Ui.Set_Activity_Status(checked.Start);
    // A command the board did not answer, or answered with a reply it does not
    // give, fails the mode even where its own check passed ("?" to "10").
    const bool passed = checked.Run(app);
    if (!passed || Link_Down(app)) {
        if (!(checked.Failed_Is_Finding && Link_Down(app)))
            app.Ui.Set_Activity_Status(checked.Failed);
        return Op_Result::Failed;
    }
    return Succeeded(app, done, checked.Done);
}

Op_Result Run_Lock(App& app, std::string& done) {
    const Lock_Values& wanted = app.State.Job.Lock;
    if (wanted.Bit1 == 0) {
        app.Ui.Set_Activity_Status("Non lock bit setting.");
        return Op_Result::Ok;
    }
    int attempts = 10;
    while (attempts > 0 && !app.State.Stop_Requested && !Link_Down(app)) {
        app.Ui.Set_Activity_Status("Lock bit process ......");
        Write_Lock_Bits(app);
        auto read = Read_Lock_Bits(app);
        if (read && *read == wanted) {
            attempts = -1;
        } else {
            --attempts;
            Read_Device_ID(app);
        }
    }
    if (attempts == -1) return Succeeded(app, done, "Lock bit Complete.");
    app.Ui.Set_Activity_Status("Lock bit Fail!!!.");
    return Op_Result::Failed;
}

// COMPARE: the chip read over the image's range, every difference kept. Like
// a verify it passes ("07") only on a chip that matches, but it reads on to
// the end of the range.
Op_Result Run_Compare(App& app, std::string& done) {
    app.Ui.Set_Activity_Status("Comparing .....");
    if (!Compare_Code(app) || Link_Down(app)) {
        app.Ui.Set_Activity_Status("Compare Fail!!!.");
        return Op_Result::Failed;
    }
    const Image_Comparison& found = app.State.Compared;
    const std::string summary = "Compare: " + Comparison_Summary(found) + ".";
    if (found.Equal()) return Succeeded(app, done, summary);
    app.Ui.Set_Activity_Status(summary);
    return Op_Result::Failed;
}

Op_Result Run_Detect_Id(App& app, std::string& done) {
    const Chip_Job& job = app.State.Job;
    const std::size_t len = job.Chip ? static_cast<std::size_t>(job.Chip->Id_Length) : 6;
    std::string id = Read_Device_ID(app);
    if (id.substr(0, 2) != "1E") id = Read_Device_ID(app);
    const std::string head = id.substr(0, len);
    const std::string& expected = job.Device_ID;
    if (head.size() == expected.size() && Is_Hex_Value(head) && Same_Hex(head, expected))
        return Succeeded(app, done, "Device ID = " + expected.substr(0, len));
    // No signature came (or none the board gives): the chip said nothing.
    if (Link_Down(app)) return Op_Result::Failed;
    app.State.Wrong_Chip = true;
    app.Ui.Set_Activity_Status("Device ID = Not Correct Device. [" + head + "]");
    return Op_Result::Failed;
}

// The range Program and Verify cover: the whole chip when no file is loaded.
void Settle_Code_End(App& app) {
    auto& s = app.State;
    if (s.Code_End == 0 || s.Job.File_Name.empty()) s.Code_End = s.Job.Top;
}

// A file larger than the chip is never programmed as if it fitted.
bool Fits_The_Chip(App& app) {
    if (app.State.Code_End <= app.State.Job.Top) return true;
    app.Ui.Show_Message("Program code over MCU memory capacity.");
    return false;
}

Op_Result Save_Buffer(App& app) {
    auto& s = app.State;
    app.Ui.Set_Activity_Status("Saving File .....");
    const std::string name = app.Inputs ? app.Inputs->Ask_Save_File(Hex_File_Filter) : "";
    if (name.empty()) return Op_Result::Ok;
    s.Code_End = s.Device_Top;
    if (!Save_Hex_File(app, name, s.Device_Top)) return Op_Result::Failed;
    app.Ui.Set_Activity_Status("Save file complete");
    return Op_Result::Ok;
}

// The work of one mode, between the start and the end of a chip operation.
// A chip mode that succeeded leaves the text of its success in `done`.
Op_Result Run_Mode_Work(App& app, Mode mode, std::string& done) {
    if (const Checked_Mode* checked = Find_Checked_Mode(mode))
        return Run_Checked(app, *checked, done);
    switch (mode) {
    case Mode::Load:
        Load_Command(app);
        return Op_Result::Ok;
    case Mode::Save:
        return Save_Buffer(app);
    case Mode::View_Code:
        app.Ui.Show_Code_Window();
        return Op_Result::Ok;
    case Mode::Lock:
        return Run_Lock(app, done);
    case Mode::Detect_ID:
        return Run_Detect_Id(app, done);
    case Mode::Compare:
        return Run_Compare(app, done);
    default:
        return Op_Result::Failed;
    }
}

// A refusal the status bar says too: the last run's text must not stand as
// this one's.
Chip_Outcome Said_Refusal(App& app, Fail_Reason why) {
    const Chip_Outcome refused = Refusal(why);
    app.Ui.Set_Activity_Status(std::string(Did_Nothing_Text(refused)) + ".");
    return refused;
}

// Runs one mode inside the running operation.
Chip_Outcome Run_Mode(App& app, Mode mode) {
    app.State.Wrong_Chip = false;
    app.State.Lock_Read.reset();
    app.State.Failed_Reply.clear();
    Settle_Code_End(app);
    if (mode == Mode::Program && !Fits_The_Chip(app)) return Refusal(Fail_Reason::Nothing_To_Do);

    const bool chip_mode = Is_Chip_Mode(mode);
    if (chip_mode && !Begin_Chip_Operation(app)) return Outcome_Of(app, Op_Result::No_Port, mode);
    std::string done;
    Op_Result result = Run_Mode_Work(app, mode, done);
    if (chip_mode) {
        // No success for an operation whose board stopped answering, even
        // where what it needed had been done.
        if (Link_Down(app)) {
            result = Op_Result::Failed;
            Say_Link_Fault(app);
        }
        Send_End_Command(app);
        // Complete only once every exchange of it is: "07" and the end.
        if (result == Op_Result::Ok && !done.empty()) app.Ui.Set_Activity_Status(done);
    }
    if (app.State.Stop_Requested && result != Op_Result::Ok)
        app.Ui.Set_Activity_Status("Operation stopped.");
    Chip_Outcome outcome = Outcome_Of(app, result, mode);
    outcome.Ran = mode;
    if (mode == Mode::Program || mode == Mode::Verify || mode == Mode::Compare)
        outcome.Image = Buffer_Text(app.State);
    outcome.Programmed = mode == Mode::Program && outcome.Done();
    outcome.Verified = mode == Mode::Verify && outcome.Ok();
    return outcome;
}

// Whether the buffer holds anything to program: a file, what was read from a
// chip, or bytes typed in. A buffer nothing was ever put in would program the
// whole chip with FF.
bool Holds_Image(const App& app) {
    const auto& s = app.State;
    if (s.Buffer.Kind != Buffer_Kind::Empty || s.Buffer.Edited) return true;
    for (int a = 0; a < Cell_Buffer::Size; ++a)
        if (!s.Code_Buffer[a].Empty()) return true;
    return false;
}

// What a run needs before it sends anything. One that programs reads its file
// again first when the auto reload is on (never a stale or half-read image: a
// failed reload ends it); one that programs or verifies needs an image; one
// that programs, an image that fits the chip; a lock, the bits to write.
std::optional<Chip_Outcome> Not_Ready(App& app, bool uses_image, bool programs, bool locks) {
    const Chip_Job& job = app.State.Job;
    if (uses_image && !job.Image) {
        if (programs && !job.File_Name.empty() && job.Auto_Reload)
            if (const Fail_Reason why = Reload_Before_Program(app, job.File_Name);
                why != Fail_Reason::None)
                return Refusal(why);
        if (!Holds_Image(app)) return Said_Refusal(app, Fail_Reason::No_Image);
    }
    if (locks && job.Lock.Bit1 == 0) {
        app.Ui.Set_Activity_Status("Non lock bit setting.");
        return Refusal(Fail_Reason::No_Lock_Bits);
    }
    if (programs) {
        Settle_Code_End(app);
        if (!Fits_The_Chip(app)) return Refusal(Fail_Reason::Nothing_To_Do);
    }
    return std::nullopt;
}

// Before the chip is read, checked, erased, written or locked: its signature,
// read as DETECT_ID reads it, in an exchange of its own. A wrong chip or an
// empty socket ends the run there (another chip read with this chip's
// commands gives bytes that mean nothing).
std::optional<Chip_Outcome> Wrong_Chip(App& app) {
    if (!app.State.Job.Check_Signature) return std::nullopt;
    Chip_Outcome checked = Run_Mode(app, Mode::Detect_ID);
    if (checked.Ok()) return std::nullopt;
    return checked;
}

// The verify that follows a program that went through: the pair passes only
// together, and the outcome keeps what was written.
Chip_Outcome Read_Back(App& app, const Chip_Outcome& programmed) {
    if (app.State.Stop_Requested) {
        app.Ui.Set_Activity_Status("Operation stopped.");
        Chip_Outcome stopped = Refusal(Fail_Reason::Stopped);
        stopped.Programmed = true;
        stopped.Image = programmed.Image;
        return stopped;
    }
    Chip_Outcome outcome = Run_Mode(app, Mode::Verify);
    outcome.Last_Step = Step::Verify;
    outcome.Image = programmed.Image;
    outcome.Programmed = true;
    return outcome;
}

// One mode as an operation, once its job is taken.
Chip_Outcome Run_Single(App& app, Mode mode) {
    const bool program = mode == Mode::Program;
    const bool uses_image = program || mode == Mode::Verify || mode == Mode::Compare;
    if (auto refused = Not_Ready(app, uses_image, program, mode == Mode::Lock)) return *refused;
    // Every mode on the chip but DETECT_ID, which reads the signature itself.
    if (Is_Chip_Mode(mode) && mode != Mode::Detect_ID)
        if (auto wrong = Wrong_Chip(app)) return *wrong;
    Chip_Outcome outcome = Run_Mode(app, mode);
    if (!program || !outcome.Done() || !app.State.Job.Verify_After_Program) return outcome;
    return Read_Back(app, outcome);
}

// One operation at a time, never one started from an event that runs while
// another waits for the board.
bool Refused(App& app, const Operation& operation) {
    return operation.Refused() || app.State.Operation_Depth > 1;
}

// The automatic run, once its job is taken.
Chip_Outcome Run_Steps(App& app) {
    const Chip_Job& job = app.State.Job;
    if (job.Steps.Empty()) return Said_Refusal(app, Fail_Reason::No_Steps);
    // Check first: a missing file, one too large for the chip or a lock with
    // no bits never costs an erase.
    const bool program = job.Steps.Has(Step::Program);
    if (auto refused = Not_Ready(app, program || job.Steps.Has(Step::Verify), program,
                                 job.Steps.Has(Step::Lock)))
        return *refused;
    // Every step works on the chip; the Detect ID step checks it itself.
    if (!job.Steps.Has(Step::Detect))
        if (auto wrong = Wrong_Chip(app)) return *wrong;
    Chip_Outcome outcome;
    std::string wrote; // the image the Program step wrote
    bool programmed = false, verified = false;
    for (const Step_Info& step : Steps) {
        if (!job.Steps.Has(step.Which) || !outcome.Done()) continue;
        if (step.Which != Step::Detect && app.State.Stop_Requested) {
            app.Ui.Set_Activity_Status("Operation stopped.");
            outcome = Refusal(Fail_Reason::Stopped);
            break;
        }
        outcome = Run_Mode(app, step.Runs);
        outcome.Last_Step = step.Which;
        // With "Verify after program" on, a program is read back at once
        // (before a lock could bar reading it) when no Verify step follows.
        if (step.Which == Step::Program && outcome.Done() && job.Verify_After_Program &&
            !job.Steps.Has(Step::Verify))
            outcome = Read_Back(app, outcome);
        if (step.Which == Step::Program) wrote = outcome.Image;
        programmed = programmed || outcome.Programmed;
        verified = verified || outcome.Verified;
    }
    if (!wrote.empty()) outcome.Image = wrote;
    outcome.Programmed = programmed;
    outcome.Verified = verified;
    return outcome;
}

// The first end command of the operation the board did not confirm, kept
// with its outcome whatever the outcome is.
Chip_Outcome With_End_Fault(const App& app, Chip_Outcome outcome) {
    const Link_Fault& end = app.State.End_Fault;
    if (end.Kind == Link_Fault_Kind::None) return outcome;
    outcome.End_Fault =
        end.Kind == Link_Fault_Kind::No_Reply ? Fail_Reason::No_Answer : Fail_Reason::Bad_Reply;
    outcome.End_Reply = end.Reply;
    return outcome;
}

} // namespace

Chip_Outcome Run_Operation(App& app, Mode mode, const Chip_Job& job) {
    Operation operation(app);
    if (Refused(app, operation)) return Refusal(Fail_Reason::Refused);
    Take_Job(app, job);
    return With_End_Fault(app, Run_Single(app, mode));
}

Chip_Outcome Run_Automatic(App& app, const Chip_Job& job) {
    Operation operation(app);
    if (Refused(app, operation)) return Refusal(Fail_Reason::Refused);
    Take_Job(app, job);
    return With_End_Fault(app, Run_Steps(app));
}

Chip_Outcome Run_Read_Lock(App& app, const Chip_Job& job) {
    Operation operation(app);
    if (Refused(app, operation)) return Refusal(Fail_Reason::Refused);
    Take_Job(app, job);
    // The lock byte of another chip, read with this chip's commands, says
    // nothing of it.
    if (auto wrong = Wrong_Chip(app)) return With_End_Fault(app, *wrong);
    if (!Begin_Chip_Operation(app)) return Outcome_Of(app, Op_Result::No_Port, Mode::Lock);
    Op_Result result = Op_Result::Ok;
    const auto lock = Read_Lock_Bits(app);
    if (lock) {
        Set_Lock_Boxes(app, *lock);
    } else {
        app.Ui.Set_Activity_Status("Read Lock Bit Fail!!!.");
        result = Op_Result::Failed;
    }
    Send_End_Command(app);
    // Complete once the end command is out too.
    if (lock) app.Ui.Set_Activity_Status("Read Lock Bit Complete.");
    Chip_Outcome outcome = Outcome_Of(app, result, Mode::Lock);
    outcome.Lock = lock;
    return With_End_Fault(app, outcome);
}

Chip_Outcome Run_Read_Checksum(App& app, const Chip_Job& job) {
    Chip_Outcome outcome = Run_Operation(app, Mode::Read, job);
    if (outcome.Ok()) app.Ui.Set_Activity_Status(Checksum_Text(app.State));
    return outcome;
}

Chip_Job Form_Job(App& app) {
    const auto& s = app.State;
    Chip_Job job;
    job.Top = s.Device_Top;
    job.Page_Size = s.Page_Size;
    job.Device_ID = s.Device_ID;
    if (!app.Inputs) return job;
    Form& form = *app.Inputs;
    job.Chip = Find_Device(form.Get_Device_Text());
    job.File_Name = form.Get_File_Name();
    job.Auto_Reload = form.Get_Auto_Reload();
    job.Check_Signature = form.Get_Check_Signature();
    job.Verify_After_Program = form.Get_Verify_After_Program();
    for (const Step_Info& step : Steps)
        job.Steps.Set(step.Which, form.Get_Box(step.Auto_Box) != 0);
    job.Lock = {form.Get_Box(Box::Lock_Bit1), form.Get_Box(Box::Lock_Bit2),
                form.Get_Box(Box::Lock_Bit3)};
    if (job.Chip && !job.Chip->Lock_Bit3) job.Lock.Bit3 = 0;
    return job;
}

} // namespace orvane
