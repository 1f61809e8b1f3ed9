#pragma once
// What an operation is asked to do (a Chip_Job) and how it ended (a
// Chip_Outcome). A front end builds the job from its widgets or its options;
// the logic reads nothing else of the front end, and answers everything a
// front end reports in the outcome.

#include "base/boxes.h"
#include "base/catalogue.h"
#include "base/code_buffer.h"
#include "base/image_compare.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One user-level operation.
enum class Mode {
    Load,
    Save,
    View_Code,
    Read,
    Erase,
    Blank,
    Program,
    Verify,
    Lock,
    Detect_ID,
    Compare
};
// "LOAD" -> Mode::Load; none for a text that names no mode.
std::optional<Mode> Mode_Of(std::string_view text);
const char* Mode_Text(Mode mode);

// The steps of the automatic run (and of a production unit), in running order.
enum class Step { Detect, Erase, Blank, Program, Verify, Lock };
inline constexpr int Step_Count = 6;

struct Step_Info {
    Step Which;
    const char* Name; // as the command line and the unit log name it
    Box Auto_Box;     // the window's Auto Function box
    Mode Runs;        // the mode the step runs
};
inline constexpr std::array<Step_Info, Step_Count> Steps = {{
    {Step::Detect, "detect", Box::Detect_ID, Mode::Detect_ID},
    {Step::Erase, "erase", Box::Erase_Chip, Mode::Erase},
    {Step::Blank, "blank", Box::Blank_Check, Mode::Blank},
    {Step::Program, "program", Box::Program_Code, Mode::Program},
    {Step::Verify, "verify", Box::Verify_Code, Mode::Verify},
    {Step::Lock, "lock", Box::Lock_Bit, Mode::Lock},
}};
constexpr const Step_Info& Info(Step step) {
    return Steps[static_cast<std::size_t>(step)];
}
// "erase" -> Step::Erase; none for a name that is no step.
std::optional<Step> Step_Named(std::string_view name);

// A set of steps.
class Step_Set {
  public:
    constexpr Step_Set() = default;
    constexpr Step_Set(std::initializer_list<Step> steps) {
        for (Step s : steps)
            Add(s);
    }
    static constexpr Step_Set All() {
        return {Step::Detect, Step::Erase, Step::Blank, Step::Program, Step::Verify, Step::Lock};
    }
    constexpr bool Has(Step step) const { return (Bits_ & Bit(step)) != 0; }
    constexpr void Add(Step step) { Bits_ = static_cast<std::uint8_t>(Bits_ | Bit(step)); }
    constexpr void Remove(Step step) { Bits_ = static_cast<std::uint8_t>(Bits_ & ~Bit(step)); }
    constexpr void Set(Step step, bool on) { on ? Add(step) : Remove(step); }
    constexpr bool Empty() const { return Bits_ == 0; }
    constexpr bool operator==(const Step_Set&) const = default;
    // "erase,blank,program": the names in running order.
    std::string Names() const;

  private:
    static constexpr std::uint8_t Bit(Step step) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(step));
    }
    std::uint8_t Bits_ = 0;
};

// "erase,blank,program" (blanks around a name are left out): the steps it
// names. False with "unknown step 'burn' (steps: detect,erase,...)".
bool Parse_Step_Names(std::string_view text, Step_Set& steps, std::string& error);

// The lock bits of a lock level 0..3 (level 2 sets Bit1 and Bit2).
Lock_Values Lock_Level_Bits(int level);

// What a chip operation works on, given whole when it starts: a chip, a box
// or a file name changed while it runs changes nothing under it.
struct Chip_Job {
    const Device_Record* Chip = nullptr; // nullptr: no chip chosen
    Step_Set Steps;                      // what the automatic run does
    Lock_Values Lock; // the lock bits asked for (Bit3 only on a chip that has it)
    // The image to work with. With an image the operation puts it in the code
    // buffer, to be programmed up to Image_End; without one, the buffer as it
    // is, and File_Name (read again first when Auto_Reload is on and the run
    // programs).
    const Cell_Buffer* Image = nullptr;
    std::int32_t Image_End = 0;
    std::string File_Name;
    bool Auto_Reload = false;
    // Before an operation that erases, writes or locks, the chip's signature
    // is read (with the traffic of DETECT_ID), and a wrong chip or an empty
    // socket ends it before anything is written.
    bool Check_Signature = false;
    // A program that passed is followed by a verify; the result is the pair's.
    bool Verify_After_Program = false;

    // The chip's top address, page size and signature (the chip's own; the
    // window gives those of the chip it last applied).
    std::int32_t Top = 0;
    std::int16_t Page_Size = 0;
    std::string Device_ID;
};

// A job for `chip` (its limits and signature), with no steps, no lock bits and
// no image.
Chip_Job Job_For(const Device_Record* chip);

// Where and how the last verify failed. Address is -1 after a verify that
// passed (or before any verify).
struct Verify_Failure {
    std::int32_t Address = -1; // first mismatching byte
    std::string Expected;      // the 8-byte group as the buffer has it (16 hex digits)
    std::string Read;          // the same group as the chip answered it
    std::int32_t Group_Address = -1;
    std::vector<std::int32_t> Mismatches; // every mismatching byte address found
};

// How an operation ended.
enum class Op_Result { Ok, Failed, No_Port };
// The result as the front ends have always seen it: "OK", "ERR" or "".
const char* Result_Text(Op_Result result);

// Why an operation ended without success (None when it succeeded).
enum class Fail_Reason {
    None,
    Chip_Answered,   // the board answered, and the answer is a failure (not blank, a
                     // difference, a lock that did not take)
    No_Answer,       // the board did not answer a command within the time-out
    Port_Lost,       // the port failed under the operation (cable pulled)
    Bad_Reply,       // the board answered a command with a reply it does not give to
                     // it: "?" (it did not take the command) or a garbled line
    Wrong_Signature, // the socket holds another chip, or none
    Nothing_To_Do,   // no port is open, or the job is one the chip can't take
    Stopped,         // a front end asked the operation to stop
    Refused,         // another operation runs, or the job names no mode
    No_Steps,        // an automatic run with no step ticked
    No_Lock_Bits,    // a lock with no lock bit asked for
    No_Image,        // a program or verify with nothing loaded to program
    Edits_Kept,      // a program that would have read its file again over edits the
                     // file does not have, and the person kept them
};
const char* Reason_Text(Fail_Reason reason);

struct Chip_Outcome {
    Op_Result Result = Op_Result::Ok;
    Fail_Reason Why = Fail_Reason::None;
    // The automatic run: the step it ended on (none when it ran no step).
    std::optional<Step> Last_Step;
    // The mode whose run this outcome is (none for a job refused before any
    // mode ran).
    std::optional<Mode> Ran;
    // The command that went unanswered, or was answered with a reply the
    // board does not give to it (without its carriage return, "28").
    std::string Command;
    // Where a transfer failed: the first differing byte of a verify, the group
    // of a blank check, program or read, the group an unanswered command was
    // at; -1 outside a transfer.
    std::int32_t Address = -1;
    // The chip's signature as the board answered "23" (the part the catalogue
    // compares); empty when it was not read.
    std::string Signature;
    // A failed verify: where and how the chip differs from the image.
    Verify_Failure Difference;
    // A compare that read the whole range: every byte that differs.
    Image_Comparison Compared;
    // The lock bits read from the chip (READ, READ LOCK).
    std::optional<Lock_Values> Lock;
    // What a program or verify worked with, as a person reads it ("blink.hex:
    // 0000-01FF, CRC-32 1A2B3C4D"); an automatic run names what it programmed.
    std::string Image;
    // The run wrote that image, and read it back (a verify that passed).
    bool Programmed = false;
    bool Verified = false;
    // The board's answer to the command a chip operation failed on ("Locked"
    // to a write on a locked chip; "?" for a Bad_Reply); empty when it did not
    // fail on an answer.
    std::string Reply;
    // The end command "04" was not confirmed (App_State::End_Fault): the
    // board refused it or gave another reply (Bad_Reply, that reply in
    // End_Reply), or did not answer (No_Answer). It says what happened and
    // changes no verdict: the board may not have left programming mode, but
    // what was done and read back before it stands.
    Fail_Reason End_Fault = Fail_Reason::None;
    std::string End_Reply;

    // The run passed (Verdict_Of says so): the one test every front end uses.
    bool Ok() const;
    // Every command went through: it passed, or it wrote and nothing was read
    // back (the read-back was turned off). The steps of a run go on after it.
    bool Done() const;
};

// How a run ended, as every front end reports it: the chip passed; it failed;
// nothing was done (nothing to do, no port, the job could not start); a person
// stopped it; the chip was written and, with the read-back turned off, nothing
// read back, so nobody knows what it holds. Decided here alone, from the
// outcome.
enum class Verdict { Passed, Failed, Did_Nothing, Stopped, Unverified };
// What the window's bar and the command line say of a write nobody read back.
inline constexpr const char* Unverified_Text = "Written, not verified";
Verdict Verdict_Of(const Chip_Outcome& outcome);
// Why a run did nothing, as a person reads it on the window's bar ("No step
// ticked"); empty for every other verdict.
const char* Did_Nothing_Text(const Chip_Outcome& outcome);

} // namespace orvane
