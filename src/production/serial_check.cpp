/*
 * Decides whether a run may go on from its stored serial-number state by setting that state beside
 * the numbers in the unit log. Open_Serial_State drives the rest: it reads and parses the state
 * file, has State_Against_Log look for a contradiction, and on finding one either refuses or, when
 * asked, stores what Rebuild_State works out. The check goes by numbers kept in a chip, while the
 * rebuild also steers clear of numbers the log merely mentions.
 */
#include "production/serial_check.h"

#include "base/atomic_file.h"
#include "production/plan.h"
#include "production/serial_store.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace orvane::production {

namespace {

// The unit that keeps each number in a chip, the first the log holds.
std::map<std::uint64_t, Logged_Serial> Kept_Numbers(const Log_Check& log) {
    std::map<std::uint64_t, Logged_Serial> kept;
    for (const Logged_Serial& unit : log.Serials)
        if (Keeps_Number(unit.Result)) kept.try_emplace(unit.Number, unit);
    return kept;
}

std::string Listed_As(const std::string& log_name, const Logged_Serial& unit) {
    return log_name + " lists " + std::to_string(unit.Number) + " as " + Result_Text(unit.Result) +
           " (unit " + std::to_string(unit.Unit) + ")";
}

// The first number of the series above `number`; the largest number there
// is when none is left (the pool then says the numbers are used up).
std::uint64_t Series_Above(const Serial_Field& field, std::uint64_t number) {
    if (number < field.Start) return field.Start;
    // Start 1000, step 10 and number 1025 give 25 / 10 + 1 = 3 steps, so 1030. A number already in
    // the series, such as 1020, moves on to 1030 too.
    const std::uint64_t steps = (number - field.Start) / field.Step + 1;
    const std::uint64_t top = ~std::uint64_t{0};
    // Dividing the room left above Start keeps the multiplication below from wrapping past 64 bits
    // to a small number, perhaps one already in a chip.
    if (steps > (top - field.Start) / field.Step) return top;
    return field.Start + steps * field.Step;
}

} // namespace

// Goes through the free numbers in ascending order, then the pending ones, then the kept ones, and
// returns the first contradiction it meets, so a state with several shows one at a time.
std::string State_Against_Log(const Serial_State& state, const Serial_Field& field,
                              const Log_Check& log, const std::string& state_name,
                              const std::string& log_name) {
    auto kept = Kept_Numbers(log);
    // Without this cut a log entry of 300 in a one-byte binary field, whose largest number is 255,
    // would trip the last check below for every next number up to 300.
    kept.erase(kept.upper_bound(Largest_Serial(field)), kept.end());
    std::vector<std::uint64_t> free = state.Free;
    std::sort(free.begin(), free.end());
    for (std::size_t i = 0; i < free.size(); ++i) {
        const std::uint64_t number = free[i];
        const std::string serial = "serial " + std::to_string(number);
        if (const auto at = kept.find(number); at != kept.end())
            return state_name + " says " + serial + " is free, but " +
                   Listed_As(log_name, at->second);
        if (i + 1 < free.size() && free[i + 1] == number)
            return state_name + " lists " + serial + " as free twice";
        if (number >= state.Next)
            return state_name + " says " + serial + " is free, but also that the next new " +
                   "number is " + std::to_string(state.Next) + ": it would be handed out twice";
        for (const auto& unit : state.Pending)
            if (unit.Number == number)
                return state_name + " lists " + serial + " both as free and as in a unit on " +
                       unit.Port;
    }
    // Serial_Pool::Take moves next past a new number in the same stored change that marks it
    // pending, so pending numbers belong below next.
    for (const auto& unit : state.Pending)
        if (unit.Number >= state.Next)
            return state_name + " says serial " + std::to_string(unit.Number) +
                   " is in a unit on " + unit.Port + ", but also that the next new number is " +
                   std::to_string(state.Next) + ": it would be handed out again";
    // The highest number a chip keeps must lie below the next new one.
    if (const auto highest = kept.lower_bound(state.Next); highest != kept.end())
        return state_name + " says the next new serial number is " + std::to_string(state.Next) +
               ", but " + Listed_As(log_name, kept.rbegin()->second);
    return {};
}

// Next only grows here: it begins at Start and is raised by the logged numbers, then the old
// pending ones, then the old next. Free is filled last because its filter needs the final next and
// the complete pending set.
Serial_State Rebuild_State(const Serial_Field& field, const Log_Check& log,
                           const Serial_State* old) {
    const std::uint64_t largest = Largest_Serial(field);
    Serial_State state;
    state.Field = Format_Serial_Field(field);
    std::set<std::uint64_t> held; // by any unit of the log
    for (const Logged_Serial& unit : log.Serials)
        held.insert(unit.Number);
    const auto kept = Kept_Numbers(log);
    state.Next = field.Start;
    const auto above = [&](std::uint64_t number) {
        // A number past the largest is passed over; a single such log line would otherwise push
        // next beyond the field and end the series.
        if (number <= largest) state.Next = std::max(state.Next, Series_Above(field, number));
    };
    for (const std::uint64_t number : held)
        above(number);
    if (!old) return state;
    // A number the old state had in a unit may be in a chip the log does not
    // know (its run ended in the middle of it): it stays out, and is retired
    // at the start like any other.
    std::set<std::uint64_t> pending;
    for (const auto& unit : old->Pending)
        if (unit.Number <= largest && kept.count(unit.Number) == 0 &&
            pending.insert(unit.Number).second) {
            state.Pending.push_back(unit);
            above(unit.Number);
        }
    // Nor does the old next go back: numbers under it may be in such chips.
    if (old->Next > state.Next && (old->Next <= largest || old->Next - largest <= field.Step))
        state.Next = old->Next;
    std::set<std::uint64_t> free;
    // Say next is 1010, the log holds 1004 and 1005 is pending: of the old free numbers 1012,
    // 1005, 1004, 1002 and 1002, a single 1002 comes through.
    for (const std::uint64_t number : old->Free)
        if (number < state.Next && held.count(number) == 0 && pending.count(number) == 0)
            free.insert(number);
    state.Free.assign(free.begin(), free.end());
    return state;
}

Serial_Opening Open_Serial_State(const std::string& state_path, const std::string& log_path,
                                 const Serial_Field& field, const Log_Check& log, bool repair,
                                 const std::string& advice) {
    Serial_Opening opening;
    std::error_code ignored;
    std::optional<Serial_State> old; // as far as it can be read
    std::string problem;
    if (!std::filesystem::exists(state_path, ignored)) {
        // No state file and no logged units is taken as a first run: the series begins at Start,
        // and nothing is written here.
        if (log.Serials.empty()) {
            opening.State = Serial_State{Format_Serial_Field(field), field.Start, {}, {}};
            return opening;
        }
        const auto highest =
            std::max_element(log.Serials.begin(), log.Serials.end(),
                             [](const auto& a, const auto& b) { return a.Number < b.Number; });
        problem = log_path + " lists units with serial numbers (the highest " +
                  std::to_string(highest->Number) + ", unit " + std::to_string(highest->Unit) +
                  "), but their state " + state_path + " is missing";
    } else {
        std::string text, reason;
        if (!Read_Whole_File(state_path, text, reason)) {
            opening.Error = state_path + ": can't be read: " + reason;
            return opening;
        }
        // Another kind of file is never replaced, nor the state of another
        // series.
        if (!Is_Serial_State_Text(text)) {
            opening.Error = Load_State(state_path, field, old);
            return opening;
        }
        Serial_State loose;
        std::string error;
        // This parse is not given the field, so a state with a number too large for it can still
        // be read into old, and a rebuild can use its pending units and next number. If even this
        // fails, old stays empty and a rebuild rests on the log alone.
        if (Parse_Serial_State(text, loose, error)) {
            if (loose.Field != Format_Serial_Field(field)) {
                opening.Error = Load_State(state_path, field, old);
                return opening;
            }
            old = loose;
        }
        Serial_State strict;
        if (!Parse_Serial_State(text, strict, error, &field))
            problem = state_path + ": " + error;
        else
            problem = State_Against_Log(strict, field, log, state_path, log_path);
        if (problem.empty()) {
            opening.State = strict;
            return opening;
        }
    }
    // The refusals above return before this is set, so an unreadable file, another kind of file or
    // another series is not offered a rebuild.
    opening.Repairable = true;
    if (!repair) {
        opening.Error = problem + "; " + advice;
        return opening;
    }
    const Serial_State rebuilt = Rebuild_State(field, log, old ? &*old : nullptr);
    // The rebuilt state is stored before it is returned, so a run does not go on with one that
    // could not be written.
    if (std::string error; !Store_State(state_path, rebuilt, error)) {
        opening.Error = problem + "; the rebuilt state can't be written: " + error;
        return opening;
    }
    opening.State = rebuilt;
    opening.Repaired = state_path + " is rebuilt from " + log_path + " as asked (" + problem + ")";
    return opening;
}

} // namespace orvane::production
