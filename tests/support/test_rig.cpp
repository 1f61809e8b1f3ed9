/*
 * Plays the board and the passing of time for an App under test. A command written to the port is
 * recorded and handed to Responder, whose chunks queue in Arrivals. Either a pump of the presenter
 * or Wait_For_Input moves one chunk on to Pending, which Read_All empties. The presenter needs its
 * Port set before the first pump.
 */
#include "support/test_rig.h"

#include "base/catalogue.h"
#include "operations/chip_select.h"
#include "session/session.h"
#include "state/lock_rules.h"

#include "operations/channel.h"
#include <memory>

namespace orvane::testing {

bool Scripted_Port::Open(int slot, const std::string& settings, std::string& reason) {
    if (Refused.count(slot) || !Existing.count(slot)) {
        reason = "No such file or directory";
        return false;
    }
    Open_Slot = slot;
    Opened.push_back(std::to_string(slot) + " " + settings);
    return true;
}

// A failed write leaves no entry in Written and never reaches Responder.
bool Scripted_Port::Write(const std::string& text) {
    if (Broken || !Open_Slot) return false;
    std::string command = text;
    if (!command.empty() && command.back() == '\r') command.pop_back();
    Written.push_back(command);
    if (Responder)
        for (auto& chunk : Responder(command))
            Arrivals.push_back(chunk);
    return true;
}

std::string Scripted_Port::Read_All() {
    std::string out;
    out.swap(Pending);
    return out;
}

Input_Wait Scripted_Port::Wait_For_Input(int timeout_ms) {
    // Text already in Pending does not count: Ready means that a further chunk arrived.
    if (!Arrivals.empty()) {
        Pending += Arrivals.front();
        Arrivals.pop_front();
        return Input_Wait::Ready;
    }
    if (Clock) Clock->Ms += timeout_ms;
    return Input_Wait::Timed_Out;
}

bool Scripted_Step(Scripted_Port& port, App* target, std::int64_t& clock_ms,
                   std::int64_t& wake_ms) {
    if (!port.Arrivals.empty()) {
        port.Pending += port.Arrivals.front();
        port.Arrivals.pop_front();
        if (target) On_Serial_Event(*target, Serial_Event::Receive);
        return false;
    }
    // A wake time not after the clock counts as none. With the clock at 2000, a wake at 2300 moves
    // it to 2300 without a tick.
    if (wake_ms > clock_ms) {
        clock_ms = wake_ms;
        wake_ms = -1;
        return false;
    }
    clock_ms += 1000;
    return true;
}

void Scripted_Presenter::Pump_Events() {
    ++Pumps;
    // Runs before the step, so a chunk it queues can arrive in this same pump.
    if (On_Pump) On_Pump();
    if (!Scripted_Step(*Port, Target, Clock_Ms, Wake_Ms)) return;
    ++Ticks;
    if (Target) On_Tick(*Target);
}

Test_Rig::Test_Rig(std::string config_path) : Application(Ui, Port, std::move(config_path), &Ui) {
    Ui.Target = &Application;
    Ui.Port = &Port;
}

void Test_Rig::Ready(const std::string& chip, int slot) {
    Select_Chip(Application, Ui, chip);
    // Set directly, so Opened gets no entry and Refused is not consulted.
    Port.Open_Slot = slot;
    Application.State.Com_Port = static_cast<std::int16_t>(slot);
    Application.State.Board_Found = slot != 0;
    // As if a file had been loaded: the tests of the traffic program and
    // verify what the buffer holds; those of an empty buffer say so.
    Application.State.Buffer.Kind = Buffer_Kind::File;
    Application.State.Buffer.Path = "rig.hex";
}

void Test_Rig::Answer_Like_A_Board(std::string* chip_bytes) {
    // Shared because the responder outlives this call; chip_bytes must outlive it too.
    auto offset = std::make_shared<std::size_t>(0);
    Port.Responder = [chip_bytes, offset](const std::string& cmd) -> std::vector<std::string> {
        if (cmd == "90") return {"KOV-ISP V2\r"};
        if (cmd == "160000") {
            *offset = 0;
            return {"Ok\r"};
        }
        if (cmd.rfind("11", 0) == 0 || cmd == "28" || cmd.rfind("14", 0) == 0) return {"Ok\r"};
        if (cmd == "22") {
            std::string group = "FFFFFFFFFFFFFFFF";
            // With 24 characters, the first read gives characters 0 to 15; the second lacks a full
            // group and answers all F.
            if (chip_bytes && *offset + 16 <= chip_bytes->size())
                group = chip_bytes->substr(*offset, 16);
            *offset += 16;
            return {group + "\r"};
        }
        return {"Ok\r"};
    };
}

} // namespace orvane::testing
