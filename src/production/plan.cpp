/*
 * Holds the checks that decide whether a run may start, as free functions that share no state and
 * write nothing to disk. Most answer with a reason, where an empty string means passed; Check_Log
 * returns a bool and fills a Log_Check instead. Check_Serial_Field comes before Load_State,
 * because the field it parses is what the saved state is compared with. Check_Log turns the old
 * unit lines into counts and serial numbers, from which a run knows which numbers are already in
 * chips.
 */
#include "production/plan.h"

#include "base/atomic_file.h"
#include "base/catalogue.h"
#include "base/image_sums.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <vector>

namespace orvane::production {

namespace {

namespace fs = std::filesystem;

// The bytes the file itself fills under the field: every byte up to its end
// for a binary image, the data records' bytes for Intel HEX. Empty with a
// reason when the file can't be read.
std::vector<int> Taken_Under(const Plan& plan, const Serial_Field& field, std::string& error) {
    std::vector<int> taken;
    if (plan.Format == Image_Format::Binary) {
        // A binary image has no gaps, so plain address arithmetic is enough. With Image_End
        // 0x0FFF, a 4-byte field at 0x0FFE yields 0x0FFE and 0x0FFF, and the loop stops there.
        for (int at = field.Address; at <= field.Address + field.Length - 1 && at <= plan.Image_End;
             ++at)
            taken.push_back(at);
        return taken;
    }
    // Intel HEX may leave gaps below Image_End, so the records in the file's text have to be
    // searched for the field's addresses.
    std::string text;
    if (!Read_Whole_File(plan.Image_File, text)) {
        error = plan.Image_File + ": can't be read";
        return {};
    }
    taken = Hex_Data_At(text, field.Address, field.Length, error);
    if (!error.empty()) error = plan.Image_File + ": " + error;
    return taken;
}

// Accepts only a whole string of digits that fits 64 bits: a sign, a space or trailing text fails.
// `number` may still be changed on failure, as "12x" stores 12 before the end check refuses it.
bool Parse_Decimal(const std::string& text, std::uint64_t& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

} // namespace

std::string Check_Read_Back(const Step_Set& steps) {
    if (!steps.Has(Step::Program) || steps.Has(Step::Verify)) return {};
    Step_Set with = steps;
    with.Add(Step::Verify);
    return "the steps " + steps.Names() +
           " program the chip and never read it back: a unit passes only once its chip has "
           "been read back; add the verify step (" +
           with.Names() + ")";
}

std::string Check_Serial_Field(const Plan& plan, std::string_view text, bool overwrite,
                               Serial_Field& field) {
    const Device_Record* chip = Find_Device(plan.Chip);
    // A chip not in the catalogue is held to the full 64 KB address range.
    const int top = chip ? chip->Top : 0xFFFF;
    std::string error;
    if (!Parse_Serial_Field(text, field, error)) return error;
    const int last = field.Address + field.Length - 1;
    if (last > top)
        return "--serial: the bytes " + Hex_Address(field.Address) + "-" + Hex_Address(last) +
               " lie outside the " + plan.Chip + " (0x0000-" + Hex_Address(top).substr(2) + ")";
    if (!plan.Steps.Has(Step::Program)) return "--serial needs the program step";
    // An empty list means either free space or a failed read, so `error` is tested first. This
    // happens even with `overwrite`, which excuses data under the field but not an unreadable HEX
    // file.
    const std::vector<int> taken = Taken_Under(plan, field, error);
    if (!error.empty()) return error;
    if (!taken.empty() && !overwrite)
        return plan.Image_File + " has data at " + Hex_Address(taken.front()) +
               (taken.size() > 1 ? "-" + Hex_Address(taken.back()) : "") +
               ", where the serial number would go; choose another ADDR, or "
               "give --serial-overwrite to replace it";
    return {};
}

bool Check_Log(const std::string& path, Log_Check& check, std::string& error) {
    // Results are appended below, so anything left from an earlier check must go first.
    check = {};
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) {
        error = path + ": is a folder";
        return false;
    }
    // Made absolute first, since a bare name such as "units.csv" has an empty parent path that
    // would not count as a folder.
    const fs::path folder = fs::absolute(path, ignored).lexically_normal().parent_path();
    if (!fs::is_directory(folder, ignored)) {
        error = path + ": the folder " + folder.string() + " does not exist";
        return false;
    }
    if (!fs::exists(path, ignored)) return true;
    std::string text, reason;
    if (!Read_Whole_File(path, text, reason)) {
        error = path + ": can't be read: " + reason;
        return false;
    }
    // An empty file is treated like a missing one: `check` keeps its defaults.
    if (text.empty()) return true;
    const auto first_end = text.find_first_of("\r\n");
    if (text.substr(0, first_end) != Unit_Log_Header()) {
        error = path + " is not a unit log of orvane-cli (its first line is not \"" +
                Unit_Log_Header() + "\"); give another --log";
        return false;
    }
    check.Needs_Header = false;
    // A last line cut off without its newline would otherwise run together with the next record.
    check.Needs_Newline = text.back() != '\n';
    const auto& columns = Unit_Log_Columns();
    const auto column = [&](const char* name) {
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) -
                                        columns.begin());
    };
    const std::size_t serial = column("serial"), result = column("result"), unit = column("unit");
    // For a header with no line end this is npos, so the search below finds nothing and no units
    // are counted.
    std::size_t at = first_end;
    while ((at = text.find('\n', at)) != std::string::npos) {
        ++at;
        if (at >= text.size() || text[at] == '\r' || text[at] == '\n') continue;
        // Counted before the serial is parsed, so units logged without a serial number still
        // count.
        ++check.Units;
        const auto end = text.find('\n', at);
        const auto values = Split_Unit_Line(std::string_view(text).substr(at, end - at));
        std::uint64_t number = 0;
        if (values.size() <= std::max({serial, result, unit}) ||
            !Parse_Decimal(values[serial], number))
            continue;
        // A result this program does not write is taken as one that keeps
        // the number: a number is free only when no record says otherwise.
        const Unit_Result how = Result_Named(values[result]).value_or(Unit_Result::Aborted);
        std::uint64_t logged_unit = 0;
        // Resets what a partial parse may have left behind; the record is kept with unit 0,
        // because its serial number still matters.
        if (!Parse_Decimal(values[unit], logged_unit)) logged_unit = 0;
        check.Serials.push_back({number, static_cast<long>(logged_unit), how});
        if (how == Unit_Result::Pass) check.Passed_Serials.push_back(number);
    }
    return true;
}

std::string Load_State(const std::string& state_path, const Serial_Field& field,
                       std::optional<Serial_State>& state) {
    const std::string canonical = Format_Serial_Field(field);
    std::error_code ignored;
    if (!fs::exists(state_path, ignored)) {
        // A new series exists only in memory here, with START as its next number.
        state = Serial_State{canonical, field.Start, {}, {}};
        return {};
    }
    Serial_State loaded;
    std::string text, error;
    if (!Read_Whole_File(state_path, text) || !Parse_Serial_State(text, loaded, error))
        return state_path + ": " + (error.empty() ? "can't be read" : error);
    // The first parse runs without the field, so a state of another series gets this message and
    // not a complaint about its numbers. The second parse then checks the numbers against the
    // field, and `state` is set only after both succeed.
    if (loaded.Field != canonical)
        return state_path + " keeps the numbers of --serial " + loaded.Field + ", not " +
               canonical + "; give the same --serial, or another --log for a new series";
    if (!Parse_Serial_State(text, loaded, error, &field)) return state_path + ": " + error;
    state = loaded;
    return {};
}

} // namespace orvane::production
