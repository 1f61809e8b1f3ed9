// Whole-chip transfers against the simulated board, paced at 38400 baud over a
// pseudo-terminal: how close the program comes to the limit of the wire, what
// it costs the processor, and what a USB adapter's latency timer adds.
//
// Every figure is one tab-separated line on standard output (bench/report.py
// turns them into bench/results.md and the plot):
//
//   op      CHIP BYTES OPERATION SECONDS FLOOR CPU_SECONDS EXCHANGES
//   bare    CHIP OPERATION EXCHANGES SECONDS BARE_SECONDS CPU BARE_CPU LINE_CPU FLOOR
//   adapter LATENCY_MS OPERATION SECONDS FLOOR CPU_SECONDS
//   gang    BOARDS WALL_SECONDS CPU_SECONDS
//   process CHIP EXCHANGES CLI_WALL CLI_CPU BARE_WALL BARE_CPU POLL_WALL POLL_CPU
//           (one line a round)
//
// The floor of an operation is its traffic as the simulator traced it, 10 bits
// a character at 38400 baud, plus the 0.2 s pause after each start command
// ("03"): no program can be faster on that wire. The bare loop replays the
// same commands through plain termios calls (one write, then poll and read
// until the carriage return), against the same simulator in the same run,
// taking turns with the program (best of three each). The processor time of
// each is measured too, and that of the least any program can spend on the
// exchanges: a tty that assembles reply lines itself and one blocking read
// per reply, no poll (two system calls an exchange).
//
// The process figures time orvane-cli as a whole process, start-up included:
// a paced 12 KB program (with -F, so the traffic is the write and the
// read-back alone) against orvane_bench_bare_loop, a bare termios loop that
// replays the same commands with the same pauses in a process of its own,
// with a blocking read of each reply line and again with a poll() before each
// read (the time-out every real program needs). They take turns, five rounds; the processor time of
// each is the kernel's account of the finished process (user + system).
//
// Usage: orvane_bench_transfer [ops|bare|adapter|gang|process|all]... [--chip=NAME]
// (default all parts; --chip limits the operations table to one chip)
#include "base/hex_text.h"
#include "base/intel_hex.h"
#include "operations/chip.h"
#include "operations/image_file.h"
#include "qt_test_app.h"
#include "sim_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

constexpr int Baud = 38400;
constexpr double Start_Pause = 0.2;

// One chip of each size in the chip list.
const char* const Chips[] = {"AT89S2051", "AT89S4051", "AT89S52", "AT89S8253"};
// The chip of the paced reference runs: 12 KB.
const char* const Reference_Chip = "AT89S8253";

double Seconds_Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Measure {
    double Seconds = 0, Cpu = 0;
};

Measure Measured(const std::function<void()>& work) {
    const double cpu = Process_Cpu_Seconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    return {Seconds_Since(start), Process_Cpu_Seconds() - cpu};
}

// The wire traffic of trace lines [from, end): seconds of wire time plus the
// pauses, the commands, and the number of exchanges.
struct Traffic {
    double Floor = 0;
    std::vector<std::string> Commands;
};

Traffic Traffic_Of(const std::vector<std::string>& trace, std::size_t from) {
    Traffic t;
    long chars = 0;
    for (std::size_t i = from; i < trace.size(); ++i) {
        const std::string& line = trace[i];
        if (line.size() < 2 || (line[0] != '>' && line[0] != '<')) continue;
        // "> CMD" / "< REPLY": the text plus its carriage return. (The board's
        // replies are printable; a \xNN escape never occurs here.)
        chars += static_cast<long>(line.size() - 2) + 1;
        if (line[0] == '>') {
            t.Commands.push_back(line.substr(2));
            if (t.Commands.back() == "03") t.Floor += Start_Pause;
        }
    }
    t.Floor += static_cast<double>(chars) * 10.0 / Baud;
    return t;
}

std::vector<std::string> Sim_Args(const std::string& chip, long latency_ms = 0) {
    std::vector<std::string> args = {"--chip", chip, "--baud", std::to_string(Baud)};
    if (latency_ms > 0) args.insert(args.end(), {"--reply-latency-ms", std::to_string(latency_ms)});
    return args;
}

void Fill_Image(Cell_Buffer& cells, int top) {
    for (int a = 0; a <= top; ++a)
        cells[a].Set(Byte_To_Hex((a * 13 + 7) & 0xFF));
}

// The program on one simulated board.
class Bench_Board {
  public:
    Bench_Board(const std::string& chip, long latency_ms = 0) : Sim(Sim_Args(chip, latency_ms)) {
        if (!Sim.Ok()) {
            std::fprintf(stderr, "simulator: %s\n", Sim.Error().c_str());
            return;
        }
        App.Select_Chip(chip);
        if (!App.Connect(1, Sim.Path())) {
            std::fprintf(stderr, "no board on %s\n", Sim.Path().c_str());
            return;
        }
        Fill_Image(App.State().Code_Buffer, App.State().Device_Top);
        App.State().Code_End = App.State().Device_Top;
        App.Ui.File_Name = "bench.hex";
        Ready = true;
    }

    // Runs one operation ("ERASE", ..., or "AUTO"); its time, processor time
    // and traffic.
    struct Run_Result {
        Measure M;
        Traffic T;
        bool Ok = false;
    };
    Run_Result Run(const std::string& operation) {
        const std::size_t from = Sim.Trace().size();
        Run_Result r;
        // The operation alone: no signature check before it, no read-back after
        // a program.
        Chip_Job job = Form_Job(App.Application);
        job.Check_Signature = false;
        job.Verify_After_Program = false;
        job.Auto_Reload = false; // the buffer as filled here; there is no file
        job.File_Name = "bench.hex";
        Chip_Outcome outcome;
        r.M = Measured([&] {
            outcome = operation == "AUTO"
                          ? Run_Automatic(App.Application, job)
                          : Run_Operation(App.Application, *Mode_Of(operation), job);
        });
        r.Ok = outcome.Ok();
        if (!r.Ok)
            std::fprintf(stderr, "%s failed: %s\n", operation.c_str(),
                         App.Ui.Activity_Status.c_str());
        // The trace is flushed per line; the last reply is in before the result.
        r.T = Traffic_Of(Sim.Trace(), from);
        return r;
    }

    Sim_Process Sim;
    Qt_Test_App App;
    bool Ready = false;
};

const char* const Operations[] = {"ERASE", "BLANK", "PROGRAM", "VERIFY", "READ", "AUTO"};

void Tick_Auto_Steps(Qt_Test_App& app) {
    app.Ui.Set_Auto_Reload(false);
    for (Box box : {Box::Erase_Chip, Box::Blank_Check, Box::Program_Code, Box::Verify_Code})
        app.Ui.Set_Box(box, 1);
}

void Operations_Table(const std::string& only_chip) {
    for (const char* chip : Chips) {
        if (!only_chip.empty() && only_chip != chip) continue;
        Bench_Board board(chip);
        if (!board.Ready) continue;
        Tick_Auto_Steps(board.App);
        const int bytes = board.App.State().Device_Top + 1;
        for (const char* op : Operations) {
            const auto r = board.Run(op);
            std::printf("op\t%s\t%d\t%s\t%.4f\t%.4f\t%.4f\t%zu\n", chip, bytes, op, r.M.Seconds,
                        r.T.Floor, r.M.Cpu, r.T.Commands.size());
            std::fflush(stdout);
        }
    }
}

// Sends the commands one at a time through `exchange`, with the pause after
// "03"; the time and processor time of the whole.
Measure Replay(const std::vector<std::string>& commands,
               const std::function<void(const std::string&)>& exchange) {
    return Measured([&] {
        for (const std::string& command : commands) {
            exchange(command);
            if (command == "03")
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(static_cast<int>(Start_Pause * 1000)));
        }
    });
}

// The same commands through a bare termios loop: one write, then poll and
// read until the carriage return.
Measure Bare_Loop(const std::string& path, const std::vector<std::string>& commands) {
    Tty_Client client(path);
    if (!client.Ok()) return {};
    return Replay(commands, [&](const std::string& command) { client.Exchange(command, 5000); });
}

// The least a program can do: the tty hands over whole lines ended by CR, and
// one blocking read takes each reply.
Measure Line_Loop(const std::string& path, const std::vector<std::string>& commands) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    tio.c_lflag |= ICANON;
    tio.c_cc[VEOL] = '\r';
    ::cfsetspeed(&tio, B38400);
    ::tcsetattr(fd, TCSANOW, &tio);
    char reply[256];
    const Measure m = Replay(commands, [&](const std::string& command) {
        const std::string line = command + "\r";
        if (::write(fd, line.data(), line.size()) < 0) return;
        if (::read(fd, reply, sizeof reply) < 0) return;
    });
    ::close(fd);
    return m;
}

// Program and bare loops take turns, three rounds; the best time of each
// counts, so that a burst of load on the machine hits neither alone, and the
// least processor time of each.
void Bare_Comparison() {
    Bench_Board board(Reference_Chip);
    if (!board.Ready) return;
    board.Run("ERASE");
    for (const char* op : {"BLANK", "PROGRAM", "VERIFY", "READ"}) {
        Measure best{1e9, 1e9}, bare{1e9, 1e9}, line{1e9, 1e9};
        const auto keep = [](Measure& best_so_far, const Measure& m) {
            best_so_far.Seconds = std::min(best_so_far.Seconds, m.Seconds);
            best_so_far.Cpu = std::min(best_so_far.Cpu, m.Cpu);
        };
        std::size_t exchanges = 0;
        double floor = 0;
        for (int round = 0; round < 3; ++round) {
            const auto r = board.Run(op);
            exchanges = r.T.Commands.size();
            floor = r.T.Floor;
            keep(best, r.M);
            // Close the program's port so the loops have the terminal to themselves.
            board.App.Port.Close();
            keep(bare, Bare_Loop(board.Sim.Path(), r.T.Commands));
            keep(line, Line_Loop(board.Sim.Path(), r.T.Commands));
            std::string reason;
            board.App.Port.Open(1, "38400,N,8,1", reason);
        }
        std::printf("bare\t%s\t%s\t%zu\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\n", Reference_Chip, op,
                    exchanges, best.Seconds, bare.Seconds, best.Cpu, bare.Cpu, line.Cpu, floor);
        std::fflush(stdout);
    }
}

void Adapter_Model() {
    for (long latency : {0L, 1L, 16L}) {
        Bench_Board board(Reference_Chip, latency);
        if (!board.Ready) continue;
        board.Run("ERASE");
        for (const char* op : {"PROGRAM", "VERIFY"}) {
            const auto r = board.Run(op);
            std::printf("adapter\t%ld\t%s\t%.4f\t%.4f\t%.4f\n", latency, op, r.M.Seconds, r.T.Floor,
                        r.M.Cpu);
            std::fflush(stdout);
        }
    }
}

// The command line's gang programming: one orvane-cli for `boards` simulated
// boards, programming the reference chip; wall time and the processor time of
// the whole process tree (the gang and its children, start-up included).
void Gang(const std::string& cli, const std::string& hex_file, int boards) {
    std::vector<std::unique_ptr<Sim_Process>> sims;
    std::vector<std::string> args = {cli, "--quiet", "--chip", Reference_Chip};
    for (int i = 0; i < boards; ++i) {
        sims.push_back(std::make_unique<Sim_Process>(Sim_Args(Reference_Chip)));
        if (!sims.back()->Ok()) return;
        args.insert(args.end(), {"--port", sims.back()->Path()});
    }
    args.insert(args.end(), {"program", hex_file});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double wall = Seconds_Since(start);
    auto seconds = [](const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; };
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "gang of %d: orvane-cli ended with %d\n", boards, status);
    std::printf("gang\t%d\t%.4f\t%.4f\n", boards, wall, cpu);
    std::fflush(stdout);
}

void Gangs() {
    const std::string cli = std::string(ORVANE_BIN_DIR) + "/orvane-cli";
    if (::access(cli.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no %s: gang figures left out\n", cli.c_str());
        return;
    }
    Temp_Dir dir;
    const std::string hex_file = dir.File("image.hex");
    {
        Cell_Buffer cells;
        Fill_Image(cells, 0x2FFF);
        std::ofstream(hex_file, std::ios::binary) << Format_Intel_Hex(cells, 0x2FFF);
    }
    for (int boards : {1, 2, 4, 8, 16})
        Gang(cli, hex_file, boards);
}

// Runs a program to its end; its wall time and processor time (user +
// system, as the kernel accounts the finished process). False when it did not
// end with status 0.
bool Run_Process(std::vector<std::string> args, Measure& m) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    m.Seconds = Seconds_Since(start);
    auto seconds = [](const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; };
    m.Cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Process_Comparison() {
    const std::string cli = std::string(ORVANE_BIN_DIR) + "/orvane-cli";
    const std::string bare = std::string(ORVANE_BIN_DIR) + "/orvane_bench_bare_loop";
    if (::access(cli.c_str(), X_OK) != 0 || ::access(bare.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no %s or %s: process figures left out\n", cli.c_str(), bare.c_str());
        return;
    }
    Temp_Dir dir;
    const std::string hex_file = dir.File("image.hex");
    {
        Cell_Buffer cells;
        Fill_Image(cells, 0x2FFF);
        std::ofstream(hex_file, std::ios::binary) << Format_Intel_Hex(cells, 0x2FFF);
    }
    // An empty settings file and a home of its own: nothing of the machine's
    // settings comes in.
    const std::string config = dir.File("none.kov");
    std::ofstream(config).close();
    ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    Sim_Process sim(Sim_Args(Reference_Chip));
    if (!sim.Ok()) return;
    const std::vector<std::string> program = {cli,       "--config", config,   "-F",
                                              "--port",  sim.Path(), "--chip", Reference_Chip,
                                              "program", hex_file};
    // Once to learn the traffic, which the bare loop then replays.
    Measure m;
    const std::size_t from = sim.Trace().size();
    if (!Run_Process(program, m)) {
        std::fprintf(stderr, "orvane-cli program failed on %s\n", sim.Path().c_str());
        return;
    }
    const Traffic traffic = Traffic_Of(sim.Trace(), from);
    const std::string commands = dir.File("commands.txt");
    {
        std::ofstream out(commands);
        for (const std::string& c : traffic.Commands)
            out << c << "\n";
    }
    for (int round = 0; round < 5; ++round) {
        Measure program_run, bare_run, poll_run;
        const bool ok = Run_Process(program, program_run) &&
                        Run_Process({bare, sim.Path(), commands}, bare_run) &&
                        Run_Process({bare, sim.Path(), commands, "poll"}, poll_run);
        if (!ok) std::fprintf(stderr, "process round %d failed\n", round);
        std::printf("process\t%s\t%zu\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\n", Reference_Chip,
                    traffic.Commands.size(), program_run.Seconds, program_run.Cpu, bare_run.Seconds,
                    bare_run.Cpu, poll_run.Seconds, poll_run.Cpu);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    Ensure_Qt_App();
    std::set<std::string> parts;
    std::string only_chip;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--chip=", 0) == 0)
            only_chip = arg.substr(7);
        else
            parts.insert(arg);
    }
    auto wanted = [&](const char* part) {
        return parts.empty() || parts.count("all") || parts.count(part);
    };
    if (wanted("ops")) Operations_Table(only_chip);
    if (wanted("bare")) Bare_Comparison();
    if (wanted("adapter")) Adapter_Model();
    if (wanted("gang")) Gangs();
    if (wanted("process")) Process_Comparison();
    return 0;
}
