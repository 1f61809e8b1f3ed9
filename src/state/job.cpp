/*
 * Turns modes, steps and outcomes into the texts a person reads, reads the names of modes and
 * steps back, and builds a job's starting values. Names go both ways through one table each,
 * Mode_Texts here and Steps in the header, so a name that is printed can be read again. How a run
 * ended is judged in Verdict_Of alone. Ok, Done and Did_Nothing_Text ask it instead of testing the
 * outcome's fields for themselves, so a change to its order of tests reaches them all.
 */
#include "state/job.h"

namespace orvane {

namespace {

// The 11 must equal the number of rows. A spare element would hold a null name, which Mode_Of
// would then compare with its text.
constexpr std::array<std::pair<Mode, const char*>, 11> Mode_Texts = {{
    {Mode::Load, "LOAD"},
    {Mode::Save, "SAVE"},
    {Mode::View_Code, "VIEW_CODE"},
    {Mode::Read, "READ"},
    {Mode::Erase, "ERASE"},
    {Mode::Blank, "BLANK"},
    {Mode::Program, "PROGRAM"},
    {Mode::Verify, "VERIFY"},
    {Mode::Lock, "LOCK"},
    {Mode::Detect_ID, "DETECT_ID"},
    {Mode::Compare, "COMPARE"},
}};

} // namespace

// The match is exact, case included: "load" names no mode.
std::optional<Mode> Mode_Of(std::string_view text) {
    for (const auto& [mode, name] : Mode_Texts)
        if (text == name) return mode;
    return std::nullopt;
}

const char* Mode_Text(Mode mode) {
    for (const auto& [which, name] : Mode_Texts)
        if (which == mode) return name;
    return "";
}

// The caller's steps change only when the whole list is good, and error only when it is not. Order
// and repeats do not matter, since the names go into a set. An empty name is an unknown step, so
// "" and "erase," both fail.
bool Parse_Step_Names(std::string_view text, Step_Set& steps, std::string& error) {
    const auto trim = [](std::string_view name) {
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        return name;
    };
    Step_Set out;
    for (std::size_t start = 0;;) {
        const auto comma = text.find(',', start);
        // For "erase, blank" the first comma is at 5, giving "erase"; the next start is 6, and "
        // blank" is trimmed. The last name has no comma, and npos as the count takes the rest.
        // After a trailing comma start equals the text's size, which substr still accepts.
        const std::string_view name =
            trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        const std::optional<Step> step = Step_Named(name);
        if (!step) {
            error =
                "unknown step '" + std::string(name) + "' (steps: " + Step_Set::All().Names() + ")";
            return false;
        }
        out.Add(*step);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    steps = out;
    return true;
}

std::optional<Step> Step_Named(std::string_view name) {
    for (const Step_Info& step : Steps)
        if (name == step.Name) return step.Which;
    return std::nullopt;
}

// Walks the table, not the order of adding: a set made of Lock, then Erase gives "erase,lock". An
// empty set gives "".
std::string Step_Set::Names() const {
    std::string names;
    for (const Step_Info& step : Steps) {
        if (!Has(step.Which)) continue;
        if (!names.empty()) names += ',';
        names += step.Name;
    }
    return names;
}

// Levels are cumulative; one below 0 acts as 0, one above 3 as 3.
Lock_Values Lock_Level_Bits(int level) {
    return {level >= 1 ? 1 : 0, level >= 2 ? 1 : 0, level >= 3 ? 1 : 0};
}

// The job keeps the pointer, so the record must outlive it. Without a chip the limits stay 0 and
// the signature empty.
Chip_Job Job_For(const Device_Record* chip) {
    Chip_Job job;
    job.Chip = chip;
    if (!chip) return job;
    job.Top = chip->Top;
    job.Page_Size = static_cast<std::int16_t>(chip->Page);
    job.Device_ID = std::string(chip->Signature);
    return job;
}

const char* Result_Text(Op_Result result) {
    switch (result) {
    case Op_Result::Ok:
        return "OK";
    case Op_Result::Failed:
        return "ERR";
    case Op_Result::No_Port:
        return "";
    }
    return "ERR";
}

const char* Reason_Text(Fail_Reason reason) {
    switch (reason) {
    case Fail_Reason::None:
        return "";
    case Fail_Reason::Chip_Answered:
        return "the chip answered with a failure";
    case Fail_Reason::No_Answer:
        return "the board did not answer";
    case Fail_Reason::Port_Lost:
        return "the port closed during the operation";
    case Fail_Reason::Bad_Reply:
        return "the board refused a command or gave a reply it does not give";
    case Fail_Reason::Wrong_Signature:
        return "the socket does not hold the chosen chip";
    case Fail_Reason::Nothing_To_Do:
        return "nothing could be done";
    case Fail_Reason::Stopped:
        return "stopped";
    case Fail_Reason::Refused:
        return "refused: another operation runs";
    case Fail_Reason::No_Steps:
        return "no step was asked for";
    case Fail_Reason::No_Lock_Bits:
        return "no lock bit was asked for";
    case Fail_Reason::No_Image:
        return "nothing is loaded to program";
    case Fail_Reason::Edits_Kept:
        return "the code buffer's edits were kept: the file was not read again";
    }
    return "";
}

// The order decides. A stop wins even over No_Port, and the reasons listed below win over Result,
// which starts as Ok: a run with Ok and No_Steps did nothing, it did not pass.
Verdict Verdict_Of(const Chip_Outcome& outcome) {
    if (outcome.Why == Fail_Reason::Stopped) return Verdict::Stopped;
    if (outcome.Result == Op_Result::No_Port) return Verdict::Did_Nothing;
    switch (outcome.Why) {
    case Fail_Reason::Nothing_To_Do:
    case Fail_Reason::Refused:
    case Fail_Reason::No_Steps:
    case Fail_Reason::No_Lock_Bits:
    case Fail_Reason::No_Image:
    case Fail_Reason::Edits_Kept:
        return Verdict::Did_Nothing;
    // Other reasons decide nothing themselves; Result does.
    default:
        break;
    }
    if (outcome.Result != Op_Result::Ok) return Verdict::Failed;
    // A write is a pass only once the chip was read back.
    if (outcome.Programmed && !outcome.Verified) return Verdict::Unverified;
    return Verdict::Passed;
}

bool Chip_Outcome::Ok() const {
    return Verdict_Of(*this) == Verdict::Passed;
}

bool Chip_Outcome::Done() const {
    const Verdict verdict = Verdict_Of(*this);
    return verdict == Verdict::Passed || verdict == Verdict::Unverified;
}

const char* Did_Nothing_Text(const Chip_Outcome& outcome) {
    if (Verdict_Of(outcome) != Verdict::Did_Nothing) return "";
    // Tested before Why, so a missing port hides any other reason.
    if (outcome.Result == Op_Result::No_Port) return "Not connected";
    switch (outcome.Why) {
    case Fail_Reason::No_Steps:
        return "No step ticked";
    case Fail_Reason::No_Lock_Bits:
        return "Tick a lock bit first";
    case Fail_Reason::No_Image:
        return "Load a file first";
    case Fail_Reason::Edits_Kept:
        return "Edits kept";
    case Fail_Reason::Refused:
        return "Busy";
    default:
        return "Nothing done";
    }
}

} // namespace orvane
