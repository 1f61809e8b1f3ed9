#include "cli/single_run.h"

#include "base/binary_image.h"
#include "base/catalogue.h"
#include "cli/board_link.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "operations/chip.h"
#include "operations/image_file.h"
#include "operations/operation.h"
#include "operations/port_select.h"
#include "operations/verify_words.h"
#include "qtport/board_link.h"
#include "state/lock_rules.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>
#include <cstdio>

namespace orvane::cli {

Single_Run::Single_Run(Job& job, Console& console)
    : Job_(job), Opt_(job.Opt), Console_(console),
      Logging_(Qport_, [this](const std::string& line) { Watch_Wire(line); }),
      // The wire is traced only with --verbose: otherwise the logic speaks to
      // the port itself and no trace line is made.
      Ui_(console, Platform_),
      App_(Ui_, Opt_.Verbose ? static_cast<Serial_Port&>(Logging_) : Qport_, std::string{}),
      Board_(App_.Port, Clock_) {
    Connect_Board(App_, Qport_, Board_, Opt_.Com_Maps);
    // Ctrl-C (and SIGTERM, a closed output) asks the running operation to
    // stop once its exchange is over.
    App_.After_Exchange = [this] {
        if (Interrupted()) Request_Stop(App_);
    };
}

// Closing here, in the body, means that App_, the port and the simulated board all still exist;
// the members are destroyed only afterwards, Sim_ before App_.
Single_Run::~Single_Run() {
    if (App_.Port.Is_Open()) App_.Port.Close();
}

void Single_Run::Watch_Wire(const std::string& line) {
    if (Opt_.Verbose) Console_.Trace(line);
}

int Single_Run::Finish(int code, const std::string& error, bool said) {
    if (!error.empty() && !said) Console_.Error(error);
    // A closed output is said once the run has ended (Run_Cli).
    if (Interrupted() && !Output_Closed() && code == Exit_Chip_Failed) {
        Console_.Error(Interrupted_Text());
        code = Interrupted_Exit();
    }
    QJsonObject r = Result_;
    r["event"] = "result";
    r["command"] = Q(Opt_.Command);
    r["ok"] = code == Exit_Ok;
    r["exit"] = code;
    if (!error.empty()) r["error"] = Q(error);
    Console_.Event(r);
    return code;
}

// The settings file is not applied: it only gave defaults, and the command
// line never writes it.
void Single_Run::Choose_Chip() {
    // Must come before anything that reads App_.State.Device_Top: Checksum uses it with no other
    // step in between.
    Chip_ = Select_Chip(App_, Job_.Chip_Index);
    if (!Job_.Chip.empty()) Result_["chip"] = Q(Job_.Chip);
}

Chip_Job Single_Run::Make_Job() const {
    Chip_Job job = Job_For(Chip_);
    job.Steps = Steps_;
    job.Lock = Lock_;
    if (Job_.Cmd && Job_.Cmd->Reads_Hex) job.File_Name = Opt_.Arguments[0];
    // A program reads back what it wrote, as the window's "Verify after
    // program" does.
    job.Verify_After_Program = !Opt_.No_Verify;
    // Before any operation on a chip the signature is read, with the traffic
    // of DETECT_ID, and the operation runs only on the chip that was chosen
    // (unless --force).
    job.Check_Signature = Job_.Cmd && Job_.Cmd->Needs_Chip && !Opt_.Force;
    return job;
}

// Opens no board and starts no tick; Ports, which needs them, calls Start_Board itself.
int Single_Run::Run(Step step) {
    Choose_Chip();
    return (this->*step)();
}

// The board is started before it is opened because Open_Board asks the simulated board for its
// device path.
int Single_Run::Run_On_Board(Operation operation, Step done) {
    Choose_Chip();
    if (const int started = Start_Board(); started != Exit_Ok) return started;
    if (const int opened = Open_Board(); opened != Exit_Ok) return opened;
    return Operate(operation, done);
}

int Single_Run::Start_Board() {
    if (!Opt_.Simulate) return Exit_Ok;
    const std::string chip = Opt_.Simulate_Chip.empty() ? Job_.Chip : Opt_.Simulate_Chip;
    std::string reason;
    if (!Sim_.Start(chip, reason))
        return Finish(Exit_No_Board, "the simulated board did not start: " + reason);
    if (Opt_.Verbose) Console_.Trace("-- simulated board on " + Sim_.Device_Path());
    return Exit_Ok;
}

int Single_Run::Chips() {
    QJsonArray list;
    Console_.Info("CHIP        SIGNATURE  SIZE      RANGE      PAGE");
    for (std::string_view name : Offered_Chips) {
        const Device_Record* d = Find_Device(name);
        if (!d) continue;
        // Top is the last address, so the size is one more: a Top of 0x1FFF (8191) gives 8192
        // bytes, shown as 8 KB. The event carries the size in bytes.
        const int size = d->Top + 1;
        char line[120];
        std::snprintf(line, sizeof line, "%-11s %-10s %-9s 0000-%s  %d", std::string(name).c_str(),
                      std::string(d->Signature).c_str(),
                      (std::to_string(size / 1024) + " KB").c_str(),
                      Hex16(static_cast<std::uint32_t>(d->Top)).c_str(), d->Page);
        Console_.Info(line);
        list.append(QJsonObject{{"name", Q(name)},
                                {"signature", Q(d->Signature)},
                                {"size", size},
                                {"top", Q(Hex16(static_cast<std::uint32_t>(d->Top)))},
                                {"page", d->Page}});
    }
    Result_["chips"] = list;
    return Finish(Exit_Ok);
}

int Single_Run::Checksum() {
    const int top = App_.State.Device_Top;
    const Image_Sums sums = Compute_Sums(Job_.Image, top);
    // The whole chip as it would hold the image (FF past its end), as Read
    // Checksum shows it; and the image's own range, as the window's Buffer
    // line and a program's read-back give it.
    const int end = std::clamp(Job_.Parsed.Code_End, 0, top);
    const Image_Sums image = Compute_Sums(Job_.Image, end);
    Console_.Info(Crc_Text(sums.Crc32, top) + ", sum " + Hex16(sums.Sum) + "  (" + Job_.Chip +
                  ", the whole chip)");
    Console_.Info(Crc_Text(image.Crc32, end) + ", sum " + Hex16(image.Sum) + "  (the image)");
    Result_["crc32"] = Q(Hex32(sums.Crc32));
    Result_["sum"] = Q(Hex16(sums.Sum));
    Result_["top"] = Q(Hex16(static_cast<std::uint32_t>(top)));
    Result_["image_range_crc32"] = Q(Hex32(image.Crc32));
    Result_["image_end"] = Q(Hex16(static_cast<std::uint32_t>(end)));
    return Finish(Exit_Ok);
}

void Single_Run::Report_Mismatch(const Verify_Failure& f) {
    // Fail comes here for every failure but a link fault, so a run without a verify difference has
    // a negative address and adds nothing.
    if (f.Address < 0) return;
    const Verify_Failure_Words words = Describe(f);
    Console_.Error("verify: " + words.Sentence);
    Result_["mismatch"] = QJsonObject{{"address", f.Address},
                                      {"expected", Q(words.Expected_Byte)},
                                      {"read", Q(words.Read_Byte)},
                                      {"count", static_cast<int>(f.Mismatches.size())},
                                      {"group_address", f.Group_Address},
                                      {"group_expected", Q(f.Expected)},
                                      {"group_read", Q(f.Read)}};
}

// The CRC-32 and sum of 0..end of the buffer, the range said with them:
// after a read, of what the chip gave; after a verify that passed, of the
// image the chip was found to hold.
void Single_Run::Report_Sums(const std::string& label, int end, const std::string& note,
                             const QString& source) {
    const Image_Sums sums = Compute_Sums(App_.State.Code_Buffer, end);
    Console_.Info(label + " " + Crc_Text(sums.Crc32, end) + ", sum " + Hex16(sums.Sum) + "  (" +
                  note + ")");
    Result_["crc32"] = Q(Hex32(sums.Crc32));
    Result_["sum"] = Q(Hex16(sums.Sum));
    Result_["crc_end"] = Q(Hex16(static_cast<std::uint32_t>(end)));
    Result_["crc_of"] = source;
}

void Single_Run::Warn_End_Fault(const Chip_Outcome& outcome) {
    const std::string text = End_Fault_Text(outcome);
    if (text.empty()) return;
    Console_.Warning(text + "; what was done before it stands");
    Result_["end_not_confirmed"] = Q(text);
}

std::string Single_Run::Not_In_Socket(const Chip_Outcome& outcome) const {
    return "no " + Job_.Chip + " in the socket (signature " + outcome.Signature + ")";
}

int Single_Run::Operate(Operation operation, Step done) {
    QElapsedTimer clock;
    clock.start();
    Steps_ = Job_.Steps;
    Lock_ = Lock_Level_Bits(Opt_.Lock_Level >= 1 && Opt_.Lock_Level <= 3 ? Opt_.Lock_Level : 0);
    // The file as it was checked, not read a second time.
    if (Job_.Cmd->Reads_Hex) Use_Code_Image(App_, Opt_.Arguments[0], Job_.Image, Job_.Parsed);
    Outcome_ = (this->*operation)();
    Warn_End_Fault(Outcome_);
    Result_["status"] = Q(Ui_.Activity_Status);
    Result_["time_s"] = static_cast<double>(clock.elapsed()) / 1000.0;
    if (!Outcome_.Done()) return Fail(Outcome_);
    return (this->*done)();
}

int Single_Run::Fail(const Chip_Outcome& outcome) {
    const std::string& c = Opt_.Command;
    // The signature check before the operation (or the run's Detect ID step)
    // found no answer or another chip.
    if (outcome.Ran == Mode::Detect_ID && c != "detect") {
        // The operation itself never ran: its result has no status or time.
        Result_.remove("status");
        Result_.remove("time_s");
        if (const std::string fault = Link_Fault_Text(outcome); !fault.empty())
            return Finish(Exit_For(outcome), "signature check: " + fault);
        if (outcome.Result == Op_Result::No_Port || outcome.Signature.empty())
            return Finish(Exit_No_Board, "the signature check got no answer from the board");
        return Finish(Exit_Chip_Failed, Not_In_Socket(outcome));
    }
    // An operation that ended because the board did not answer (or the port
    // went) says so: that is board trouble, not the chip's answer.
    if (const std::string fault = Link_Fault_Text(outcome); !fault.empty())
        return Finish(Exit_For(outcome), c + " failed: " + fault);
    Report_Mismatch(outcome.Difference);
    if (outcome.Ran == Mode::Compare && outcome.Compared.Last >= 0)
        return Finish(Exit_Chip_Failed, "compare: the chip differs from " + Opt_.Arguments[0] +
                                            ": " + Comparison_Summary(outcome.Compared));
    return Finish(Exit_For(outcome),
                  c + " failed" + (Ui_.Activity_Status.empty() ? "" : ": " + Ui_.Activity_Status));
}

// Only the board answers identify: its failure is never the chip's, so a
// failed identify has no result.
Chip_Outcome Single_Run::Identify() {
    // No question is sent for this: Open_Slot lets a run go on only when the reply equals
    // Board_Identity.
    Result_["identity"] = Board_Identity;
    Console_.Info(std::string("Identity: ") + Board_Identity);
    const std::string firmware = Check_Firmware(App_);
    Result_["firmware"] = Q(firmware);
    return Link_Outcome(App_, firmware.empty() ? Op_Result::No_Port : Op_Result::Ok);
}

Chip_Outcome Single_Run::Detect() {
    const Chip_Outcome outcome = Run_Operation(App_, Mode::Detect_ID, Make_Job());
    // Names the wrong chip only when a signature was read and the link held; Fail reports the
    // other cases.
    if (!outcome.Ok() && Link_Fault_Text(outcome).empty() && !outcome.Signature.empty())
        Console_.Error(Not_In_Socket(outcome));
    return outcome;
}

void Single_Run::Keep_Lock_Bits(const Lock_Values& lock) {
    Result_["lock"] = QJsonObject{{"bit1", lock.Bit1}, {"bit2", lock.Bit2}, {"bit3", lock.Bit3}};
}

Chip_Outcome Single_Run::Read_Lock() {
    const Chip_Outcome outcome = Run_Read_Lock(App_, Make_Job());
    // When the outcome brings no lock bits, those from the options go into the result, but the
    // console line appears only after a successful read.
    const Lock_Values lock = outcome.Lock.value_or(Lock_);
    Keep_Lock_Bits(lock);
    if (outcome.Ok())
        Console_.Info("Lock Bit1 = " + std::to_string(lock.Bit1) + "  Lock Bit2 = " +
                      std::to_string(lock.Bit2) + "  Lock Bit3 = " + std::to_string(lock.Bit3));
    return outcome;
}

Chip_Outcome Single_Run::Lock() {
    // Must be set before Make_Job copies Lock_. std::stoi throws on text that doesn't start with a
    // number, so the argument has to be checked before the run gets here.
    Lock_ = Lock_Level_Bits(std::stoi(Opt_.Arguments[0]));
    const Chip_Outcome outcome = Run_Operation(App_, Mode::Lock, Make_Job());
    Keep_Lock_Bits(Lock_);
    return outcome;
}

Chip_Outcome Single_Run::Read() {
    const Chip_Outcome outcome = Run_Operation(App_, Mode::Read, Make_Job());
    Keep_Lock_Bits(outcome.Lock.value_or(Lock_));
    return outcome;
}

Chip_Outcome Single_Run::Compare() {
    const Chip_Outcome outcome = Run_Operation(App_, Mode::Compare, Make_Job());
    // Done before Operate judges the outcome, so the table of ranges stands above the summary that
    // Fail prints for a chip that differs.
    if (outcome.Compared.Last >= 0) Report_Comparison(outcome.Compared);
    return outcome;
}

void Single_Run::Report_Comparison(const Image_Comparison& found) {
    QJsonArray ranges;
    // Equal images print no table, yet the "compare" object below is still written, with an empty
    // list of ranges.
    if (!found.Equal()) Console_.Info("RANGE      BYTES  BITS 0->1  BITS 1->0");
    for (const Difference_Range& r : found.Ranges) {
        const std::string first = Hex16(static_cast<std::uint32_t>(r.First));
        const std::string last = Hex16(static_cast<std::uint32_t>(r.Last));
        char line[120];
        std::snprintf(line, sizeof line, "%s-%s  %5d  %9d  %9d", first.c_str(), last.c_str(),
                      r.Bytes, r.Bits_0_To_1, r.Bits_1_To_0);
        Console_.Info(line);
        ranges.append(QJsonObject{{"first", Q(first)},
                                  {"last", Q(last)},
                                  {"bytes", r.Bytes},
                                  {"bits_0_to_1", r.Bits_0_To_1},
                                  {"bits_1_to_0", r.Bits_1_To_0}});
    }
    Result_["compare"] =
        QJsonObject{{"equal", found.Equal()},
                    {"compared_to", Q(Hex16(static_cast<std::uint32_t>(found.Last)))},
                    {"bytes", static_cast<int>(found.Bytes.size())},
                    {"bits_0_to_1", found.Bits_0_To_1()},
                    {"bits_1_to_0", found.Bits_1_To_0()},
                    {"ranges", ranges}};
}

Chip_Outcome Single_Run::Auto() {
    return Run_Automatic(App_, Make_Job());
}

int Single_Run::Done() {
    return Finish(Exit_Ok);
}

int Single_Run::Save_Read() {
    std::string reason;
    const std::string& out = Opt_.Arguments[0];
    const int top = App_.State.Device_Top;
    const std::string text = Image_Format_For(Opt_, out) == Image_Format::Binary
                                 ? Format_Binary_Image(App_.State.Code_Buffer, top)
                                 : Format_Intel_Hex(App_.State.Code_Buffer, top);
    if (!Job_.Output.Commit(text, reason))
        return Finish(Exit_Bad_Input,
                      out + ": the chip was read but could not be saved: " + reason);
    Console_.Info("Saved " + out);
    Report_Sums("Read", top, "the whole chip, as read", "chip");
    return Finish(Exit_Ok);
}

// What the verify compared: 0 to Code_End, in whole 8-byte groups. The sums
// are the image's over its own range, the figure the window's Buffer line
// shows.
int Single_Run::Report_Verified() {
    const int verified = std::min(App_.State.Code_End | 7, App_.State.Device_Top);
    const std::string to = Hex16(static_cast<std::uint32_t>(verified));
    const int end = std::clamp(App_.State.Buffer.Image_End, 0, App_.State.Device_Top);
    Report_Sums("Image", end, "the chip matched it over 0000-" + to, "verified image");
    Result_["verified_to"] = Q(to);
    return Finish(Exit_Ok);
}

int Single_Run::Written_Done() {
    if (Outcome_.Verified) return Report_Verified();
    if (Verdict_Of(Outcome_) != Verdict::Unverified) return Done();
    // Nobody read the chip back: what it holds is not known.
    const std::string said = std::string(Unverified_Text) + ".";
    Console_.Info(said);
    Result_["verified"] = false;
    Result_["status"] = Q(said); // a gang's table shows it for the port
    return Finish(Exit_Ok);
}

} // namespace orvane::cli
