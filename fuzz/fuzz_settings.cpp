// Any settings file: the reader never crashes or hangs, and whatever it applies
// leaves the lock-bit boxes in one of their four states and a chip selected.
#include "base/config_file.h"
#include "operations/channel.h"
#include "operations/chip_select.h"
#include "operations/settings.h"
#include "session/session.h"
#include "state/lock_rules.h"
#include "support/quiet_app.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("orvane-fuzz-" + std::to_string(::getpid()) + ".kov"))
                                        .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // One app for every run, reset to its start values: building a fresh one
    // (with its 64 KB code buffer) would cost more than the run itself.
    static const orvane::App_State start_values;
    static orvane::testing::Quiet_Presenter ui;
    static orvane::testing::Canned_Port port;
    static orvane::App app(ui, port, path, &ui);
    app.State = start_values;
    ui = orvane::testing::Quiet_Presenter{};
    ui.Target = &app;
    orvane::Start_Up(app);
    const int b1 = ui.Get_Box(orvane::Box::Lock_Bit1), b2 = ui.Get_Box(orvane::Box::Lock_Bit2),
              b3 = ui.Get_Box(orvane::Box::Lock_Bit3);
    if ((b2 && !b1) || (b3 && !b2)) std::abort();
    if (ui.Get_Device_Index() < 0 || ui.Get_Device_Index() >= app.State.Device_Count) std::abort();
    std::filesystem::remove(path);
    return 0;
}
