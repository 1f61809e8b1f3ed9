#pragma once
// The serial numbers kept durable: the state file beside the unit log
// ("units.csv.serial"), written whole and synced to the disk each time a
// number is handed out, handed back or used up.

#include "production/interfaces.h"
#include "production/serial_numbers.h"

#include <string>
#include <vector>

namespace orvane::production {

// Writes the state whole or not at all, and makes sure it is on the disk
// (the file and its folder) before a chip gets the number it hands out: a
// power cut right after must not bring back the old state.
bool Store_State(const std::string& path, const Serial_State& state, std::string& error);

// The source of serial numbers a production run uses: a Serial_Pool whose
// every change is stored in the state file first.
class Serial_File : public Serial_Source {
  public:
    // `used`: the numbers the log holds in chips, never handed out again.
    Serial_File(std::string path, const Serial_Field& field, Serial_State state,
                std::vector<std::uint64_t> used = {});
    Serial_File(const Serial_File&) = delete;
    Serial_File& operator=(const Serial_File&) = delete;

    bool Aborted_On_Start(std::vector<Aborted_Unit>& units, std::string& error) override;
    bool Take(const std::string& port, std::uint64_t& number, std::string& error) override;
    bool Passed(std::uint64_t number, std::string& error) override;
    bool Hand_Back(std::uint64_t number, std::string& error) override;
    bool Spent(std::uint64_t number, std::string& error) override;

    const Serial_State& State() const { return Pool_.State(); }
    const std::string& Path() const { return Path_; }
    // The number the next unit gets: the lowest handed back, else the next
    // new one.
    std::uint64_t Next_Number() const;

  private:
    std::string Path_;
    Serial_Pool Pool_;
};

} // namespace orvane::production
