#pragma once
// The calls a save makes to the system once its temporary file is open:
// writing it, flushing it to the disk, naming it, putting it in place and
// closing it. The programs save through System_Save_Calls(); whoever needs a
// step to fail as a full or failing disk would (the tests), or to stop there,
// passes calls of its own.

#include <string>
#include <string_view>
#include <system_error>

namespace orvane {

// Each call answers an empty error when it went through, else what the system
// said ("No space left on device").
class Save_Calls {
  public:
    virtual ~Save_Calls() = default;
    // Writes the whole of `content` to the open file `handle`.
    virtual std::error_code Write(int handle, std::string_view content) = 0;
    // Flushes what was written to `handle` to the disk.
    virtual std::error_code Flush(int handle) = 0;
    // Gives the open file `handle`, made without a name, the name `name`.
    virtual std::error_code Name(int handle, const std::string& name) = 0;
    // Puts the complete file `from` in place of `to` in one step.
    virtual std::error_code Rename(const std::string& from, const std::string& to) = 0;
    virtual std::error_code Close(int handle) = 0;
};

// The system's own calls.
Save_Calls& System_Save_Calls();

} // namespace orvane
