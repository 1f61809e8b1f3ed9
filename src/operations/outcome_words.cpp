#include "operations/outcome_words.h"

#include "base/board_commands.h"
#include "base/hex_text.h"
#include "base/image_sums.h"
#include "operations/verify_words.h"

#include <cctype>

namespace orvane {

namespace {

// "the board did not answer 10" -> "The board did not answer 10."
std::string Sentence(std::string text) {
    // Empty must stay empty: a lone "." would make Outcome_Words take every failure for a link
    // fault.
    if (text.empty()) return text;
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
}

} // namespace

// A reply as it can be shown in a sentence: control characters as \xNN, cut
// after 24 characters.
std::string Shown_Reply(std::string_view reply) {
    // The limit counts bytes of the reply, not characters shown: 24 control bytes come out as 96
    // characters before the dots.
    static const char* const digits = "0123456789ABCDEF";
    constexpr std::size_t longest = 24;
    std::string shown;
    // Read as unsigned, a byte from 0x80 up counts as above 0x7E and its high half is a valid
    // index: 0x0D gives \x0D, 0xFF gives \xFF.
    for (const unsigned char c : reply.substr(0, longest)) {
        if (c < 0x20 || c >= 0x7F) {
            shown += "\\x";
            shown += digits[c >> 4];
            shown += digits[c & 0xF];
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (reply.size() > longest) shown += "...";
    return shown;
}

std::string Link_Fault_Sentence(const Chip_Outcome& outcome) {
    return Sentence(Link_Fault_Text(outcome));
}

std::string Checksum_Text(const App_State& s) {
    const Image_Sums sums = Compute_Sums(s.Code_Buffer, s.Job.Top);
    return Crc_Text(sums.Crc32, s.Job.Top) + ", sum " + Hex16(sums.Sum);
}

std::string Checksum_Words(const App_State& s) {
    return "The whole chip read: " + Checksum_Text(s) + ".";
}

std::string Link_Fault_Text(const Chip_Outcome& outcome) {
    // Any other reason gives an empty text, which callers test to learn that the link was not at
    // fault.
    if (outcome.Why != Fail_Reason::No_Answer && outcome.Why != Fail_Reason::Port_Lost &&
        outcome.Why != Fail_Reason::Bad_Reply)
        return {};
    // A transfer command is named by its code and the address it was at.
    std::string command = outcome.Command;
    const bool transfer = board::Is_Transfer(command);
    if (transfer) command = command.substr(0, 2);
    std::string where = command;
    // A negative address means none was recorded, so the place is left out.
    if (transfer && outcome.Address >= 0) where += " at " + Hex_Address(outcome.Address);
    if (outcome.Why == Fail_Reason::No_Answer) return "the board did not answer " + where;
    if (outcome.Why == Fail_Reason::Bad_Reply) {
        if (outcome.Reply == board::Refused) return "the board refused " + where + " (\"?\")";
        return "the board answered \"" + Shown_Reply(outcome.Reply) + "\" to " + where;
    }
    // A port can be lost with no command on record; the last clause is then dropped.
    return "the port closed during the operation (cable pulled or board gone)" +
           (where.empty() ? std::string() : ": no answer to " + where);
}

std::string End_Fault_Text(const Chip_Outcome& outcome) {
    const std::string end(board::End);
    switch (outcome.End_Fault) {
    case Fail_Reason::No_Answer:
        return "the board did not answer the end of programming mode (" + end + ")";
    case Fail_Reason::Bad_Reply:
        if (outcome.End_Reply == board::Refused)
            return "the board refused the end of programming mode (\"?\" to " + end + ")";
        return "the board answered \"" + Shown_Reply(outcome.End_Reply) +
               "\" to the end of programming mode (" + end + ")";
    default:
        return {};
    }
}

std::string Wrong_Chip_Text(const std::string& found, const Device_Record* expected) {
    std::string known;
    for (const Device_Record& chip : Device_Table) {
        const auto length = static_cast<std::size_t>(chip.Id_Length);
        if (found.size() >= length && Same_Hex(found.substr(0, length), chip.Signature)) {
            known = std::string(chip.Name);
            break;
        }
    }
    const bool empty = found.empty() || found.find_first_not_of("Ff") == std::string::npos ||
                       found.find_first_not_of('0') == std::string::npos;
    std::string text =
        "the socket holds " + (found.empty() ? std::string("no chip that answers") : found);
    if (!found.empty())
        text += empty ? " (no chip)" : known.empty() ? " (an unknown chip)" : " (" + known + ")";
    if (expected) text += ", not an " + std::string(expected->Name);
    return text;
}

namespace {

std::string Run_Words(const Chip_Outcome& outcome, const Chip_Job& job) {
    const auto at = [&] { return Hex_Address(outcome.Address); };
    switch (Verdict_Of(outcome)) {
    case Verdict::Did_Nothing:
        return Did_Nothing_Text(outcome);
    case Verdict::Stopped:
        return "Stopped: the chip may be half done.";
    case Verdict::Unverified:
        return "Wrote " + outcome.Image + "; not read back.";
    case Verdict::Passed:
        if (outcome.Programmed)
            return (outcome.Verified ? "Wrote and verified " : "Wrote ") + outcome.Image + ".";
        if (outcome.Verified || outcome.Ran == Mode::Compare)
            return "The chip holds " + outcome.Image + ".";
        // READ leaves the lock boxes as ticked: it says what it found.
        if (outcome.Ran == Mode::Read && outcome.Lock)
            return "The chip's lock bits: Lock Bit1 = " + std::to_string(outcome.Lock->Bit1) +
                   ", Lock Bit2 = " + std::to_string(outcome.Lock->Bit2) +
                   ", Lock Bit3 = " + std::to_string(outcome.Lock->Bit3) + ".";
        return "";
    case Verdict::Failed:
        break;
    }
    if (std::string link = Link_Fault_Sentence(outcome); !link.empty()) return link;
    if (outcome.Why == Fail_Reason::Wrong_Signature)
        return Sentence(Wrong_Chip_Text(outcome.Signature, job.Chip));
    if (!outcome.Ran) return "";
    switch (*outcome.Ran) {
    case Mode::Blank:
        return "Not blank: the group at " + at() + " holds data.";
    case Mode::Program:
        if (outcome.Reply == board::Locked)
            return "The chip refused the write at " + at() +
                   ": it may be locked; ERASE unlocks it.";
        return "The write at " + at() + " failed" +
               (outcome.Reply.empty() ? std::string(".")
                                      : ": the board answered \"" + outcome.Reply + "\".");
    case Mode::Verify:
        if (outcome.Difference.Address >= 0) {
            const Verify_Failure_Words words = Describe(outcome.Difference);
            return "First difference at " + at() + ": the buffer has " + words.Expected_Byte +
                   ", the chip " + words.Read_Byte + ".";
        }
        return "The chip could not be read back at " + at() + ".";
    case Mode::Read:
        return "The chip could not be read at " + at() + ".";
    case Mode::Compare:
        if (!outcome.Compared.Equal())
            return Sentence(Comparison_Summary(outcome.Compared) + ", the first at " + at());
        return "The chip could not be read at " + at() + ".";
    case Mode::Lock:
        return "The lock bits read back are not the ones asked for.";
    default:
        return "";
    }
}

} // namespace

std::string Outcome_Words(const Chip_Outcome& outcome, const Chip_Job& job) {
    std::string words = Run_Words(outcome, job);
    if (const std::string end = Sentence(End_Fault_Text(outcome)); !end.empty())
        words += (words.empty() ? "" : " ") + end;
    return words;
}

} // namespace orvane
