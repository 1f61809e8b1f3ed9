// Any settings file: the reader never crashes or hangs, and whatever it applies
// leaves the lock-bit boxes in one of their four states and a chip selected.
#include "core/core.h"
#include "support/quiet_app.h"
#include "link/channel.h"
#include "settings/settings.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("orvane-fuzz-" + std::to_string(::getpid()) + ".kov"))
            .string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                static_cast<std::streamsize>(size));
    orvane::testing::Quiet_Presenter ui;
    orvane::testing::Canned_Port port;
    orvane::App app(ui, port, path);
    ui.Target = &app;
    orvane::Start_Up(app);
    const int b1 = ui.Get_Box(orvane::Box::Lock_Bit1), b2 = ui.Get_Box(orvane::Box::Lock_Bit2),
              b3 = ui.Get_Box(orvane::Box::Lock_Bit3);
    if ((b2 && !b1) || (b3 && !b2)) std::abort();
    if (ui.Get_Device_Index() < 0 || ui.Get_Device_Index() >= ui.Device_List_Count()) std::abort();
    std::filesystem::remove(path);
    return 0;
}
