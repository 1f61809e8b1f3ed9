#pragma once
// What a station plugs into, as tests need it: a listener that writes down
// what it is told, a unit log in memory, and serial numbers from a pool whose
// state is a variable. Each can be made to fail.

#include "production/interfaces.h"
#include "production/serial_numbers.h"

#include <functional>
#include <string>
#include <vector>

namespace orvane::production::testing {

// Every call but the board texts and the wire traffic, as one line each:
// "ready COM-1", "waiting COM-1 AT89S52 nothing", "waiting COM-1 AT89S52
// other 1E5106", "count COM-1", "unit 3 PASS", "lost COM-1: the port closed",
// "notice ...".
struct Fake_Listener : Station_Listener {
    void Board_Ready(const std::string& port) override { Said.push_back("ready " + port); }
    void Waiting_For_Count(const std::string& port) override { Said.push_back("count " + port); }
    void Waiting_For_Chip(const std::string& port, const std::string& chip, Socket_Holds holds,
                          const std::string& signature) override {
        const char* what = holds == Socket_Holds::Nothing      ? "nothing"
                           : holds == Socket_Holds::Other_Chip ? "other "
                                                               : "no answer";
        Said.push_back("waiting " + port + " " + chip + " " + what + signature);
    }
    void Unit_Finished(const Unit_Record& record) override {
        Units.push_back(record);
        Said.push_back("unit " + std::to_string(record.Unit) + " " + Result_Text(record.Result));
        if (On_Unit) On_Unit(record);
    }
    void Board_Lost(const std::string&, const std::string& text) override {
        Said.push_back("lost " + text);
    }
    void Board_Text(const std::string& port, const std::string& text) override {
        Texts.push_back("[" + port + "] " + text);
    }
    void Trace(const std::string&, const std::string& line) override { Traffic.push_back(line); }
    void Notice(const std::string& text) override { Said.push_back("notice " + text); }

    std::vector<std::string> Said;
    std::vector<Unit_Record> Units;
    std::vector<std::string> Texts;
    std::vector<std::string> Traffic;
    std::function<void(const Unit_Record&)> On_Unit; // runs as each unit is reported
};

struct Memory_Sink : Unit_Sink {
    bool Keep(Unit_Record& record, std::string& error) override {
        if (Fails) {
            error = "units.csv: the unit could not be logged";
            return false;
        }
        Kept.push_back(record);
        return true;
    }
    std::vector<Unit_Record> Kept;
    bool Fails = false;
};

// A Serial_Pool whose state lives in `Stored`; every call is written down
// ("take COM-1 1000", "passed 1000", "back 1000").
struct Memory_Serials : Serial_Source {
    explicit Memory_Serials(Serial_Field field, Serial_State state = {})
        : Stored(state.Field.empty() ? Serial_State{"field", field.Start, {}, {}} : state),
          Pool(field, Stored, [this](const Serial_State& next, std::string& error) {
              if (Store_Fails) {
                  error = "disk full";
                  return false;
              }
              Stored = next;
              return true;
          }) {}
    Memory_Serials(const Memory_Serials&) = delete;
    Memory_Serials& operator=(const Memory_Serials&) = delete;

    bool Aborted_On_Start(std::vector<Aborted_Unit>& units, std::string& error) override {
        bool ok = true;
        units = Pool.Retire_Pending(error, ok);
        return ok;
    }
    bool Take(const std::string& port, std::uint64_t& number, std::string& error) override {
        if (!Pool.Take(port, number, error)) return false;
        Calls.push_back("take " + port + " " + std::to_string(number));
        return true;
    }
    bool Passed(std::uint64_t number, std::string& error) override {
        Calls.push_back("passed " + std::to_string(number));
        return Pool.Passed(number, error);
    }
    bool Hand_Back(std::uint64_t number, std::string& error) override {
        Calls.push_back("back " + std::to_string(number));
        return Pool.Failed(number, error);
    }
    bool Spent(std::uint64_t number, std::string& error) override {
        Calls.push_back("spent " + std::to_string(number));
        return Pool.Spent(number, error);
    }

    Serial_State Stored;
    bool Store_Fails = false;
    Serial_Pool Pool;
    std::vector<std::string> Calls;
};

} // namespace orvane::production::testing
