// Any settings file: the reader never crashes or hangs, and whatever it applies
// leaves the lock-bit boxes in one of their four states and a chip selected.
#include "core/core.h"
#include "core/memory_presenter.h"
#include "link/channel.h"
#include "settings/settings.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class No_Port : public orvane::Serial_Port {
  public:
    bool Open(int, const std::string&, std::string&) override { return true; }
    void Close() override {}
    bool Is_Open() const override { return true; }
    bool Write(const std::string&) override { return true; }
    std::string Read_All() override { return {}; }
    bool Exists(int) override { return true; }
};

// Every pump is a second passing, so a command to a silent board times out.
class Ticking_Presenter : public orvane::Memory_Presenter {
  public:
    void Show_Message(const std::string&) override {}
    void Show_Alert(orvane::Alert_Kind) override {}
    void Pump_Events() override { orvane::On_Tick(*Target); }
    std::int64_t Now_Ms() override { return 0; }
    void Wake_At(std::int64_t) override {}
    orvane::App* Target = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("orvane-fuzz-" + std::to_string(::getpid()) + ".kov"))
            .string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                static_cast<std::streamsize>(size));
    Ticking_Presenter ui;
    No_Port port;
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
