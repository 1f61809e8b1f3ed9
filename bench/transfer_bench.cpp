// Whole-chip transfers against the simulated board over a pseudo-terminal:
// how close the program comes to the limit of the wire.
//
// At 38400 baud a character takes 10 bits. Programming 8 bytes is "11" + 16
// hex digits + CR out and "Ok" + CR back: 22 characters, 5.73 ms. A program
// that waited for nothing else would write an 8 KB chip in 1024 such exchanges,
// 5.87 s, after the 0.2 s pause that follows the start command.
#include "chip/chip.h"
#include "image/hex_text.h"
#include "qt_test_app.h"
#include "sim_process.h"

#include <chrono>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

struct Row {
    const char* operation;
    int out_chars, in_chars; // per 8-byte group
};

double Seconds_Of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Run(const std::string& chip, int baud) {
    std::vector<std::string> args = {"--chip", chip};
    if (baud) args.insert(args.end(), {"--baud", std::to_string(baud)});
    Sim_Process sim(args);
    if (!sim.Ok()) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return;
    }
    Qt_Test_App t;
    t.Select_Chip(chip);
    if (!t.Connect(1, sim.Path())) {
        std::fprintf(stderr, "no board on %s\n", sim.Path().c_str());
        return;
    }
    auto& s = t.State();
    for (int a = 0; a <= s.Device_Top; ++a) s.Code_Buffer[a].Set(Byte_To_Hex((a * 13) & 0xFF));
    t.Ui.File_Name = "bench.hex";
    s.Code_End = s.Device_Top;
    const int groups = (s.Device_Top + 1) / 8;

    const Row rows[] = {{"BLANK", 3, 3}, {"PROGRAM", 19, 3}, {"VERIFY", 3, 17}};
    Program_Control(t.Application, "ERASE");
    for (const auto& row : rows) {
        std::string result;
        const double seconds = Seconds_Of([&] { result = Program_Control(t.Application, row.operation); });
        // The wire's share, plus the fixed 0.2 s pause that follows the start command.
        const double wire = baud ? groups * (row.out_chars + row.in_chars) * 10.0 / baud + 0.2 : 0.0;
        std::printf("%-10s %-8s %6s baud  %5d groups  %7.3f s  %8.0f groups/s  %s", chip.c_str(),
                    row.operation, baud ? std::to_string(baud).c_str() : "max", groups, seconds,
                    groups / seconds, result == "OK" ? "" : "(failed) ");
        if (baud) std::printf(" wire %.3f s, %.0f%% of the wire's speed", wire, 100.0 * wire / seconds);
        std::printf("\n");
    }
}

} // namespace

int main() {
    Ensure_Qt_App();
    for (int baud : {0, 38400}) Run("AT89S52", baud);
    Run("AT89S2051", 0);
    return 0;
}
