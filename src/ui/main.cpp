// orvane: the desktop program.

#include "base/binary_image.h"
#include "base/catalogue.h"
#include "base/config_file.h"
#include "operations/chip_select.h"
#include "operations/port_select.h"
#include "operations/settings.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"
#include "qtport/simulated_board.h"
#include "session/session.h"
#include "state/lock_rules.h"
#include "store/station_store.h"
#include "ui/dialogs.h"
#include "ui/end_signals.h"
#include "ui/main_window.h"
#include "ui/modal_asker.h"
#include "ui/pictures.h"
#include "ui/production_window.h"
#include "ui/window_places.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Adjacent string literals join into one text, so the preprocessor branch can swap the lines on
// the default settings path in mid-sentence. A new option needs its words here and its branch in
// Parse.
const char* const Usage =
    "Usage: orvane [options] [FILE]\n"
    "The ORVANE programmer for MCS-51 microcontrollers (AT89S and AT89LP).\n"
    "\n"
    "  --simulate[=CHIP]   start a simulated programmer board (orvane-board-sim) with\n"
    "                      CHIP in its socket (default: the chip the settings select)\n"
    "                      on the first free COM slot, and connect to it\n"
    "  --com N=PATH        put the serial device PATH on COM-N (N = 1..8); repeatable;\n"
    "                      PATH may name a USB serial adapter wherever it is plugged\n"
    "                      in: usb:SERIAL or usb:VID:PID[:SERIAL]\n"
    "  --config FILE       the settings file (default: config_atmel_51.kov beside the\n"
#ifdef _WIN32
    "                      program, or in %APPDATA%\\orvane\\ when that is read-only\n"
    "                      or under Program Files)\n"
#else
    "                      program, or in ~/.config/orvane/ when that is read-only)\n"
#endif
    "  --production JOB    open the production window on the job file JOB, locked:\n"
    "                      the job runs as it is and can't be changed here (the\n"
    "                      boards ticked are those of --com, else the last ones)\n"
    "  --store STORE       with --production: keep the serial numbers and units in the\n"
    "                      station database STORE (sqlite:PATH or\n"
    "                      postgresql://[user@]host[:port]/dbname) over the job's\n"
    "  FILE                an Intel HEX file, or a binary image (.bin) from address 0,\n"
    "                      to load after start-up instead of the last run's file\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 when the window is closed; 1 when there is no display or the\n"
    "simulated board can't start; 2 on bad usage.\n";

// An empty string means the option wasn't given. Parse therefore refuses an empty value for
// --config and --production rather than letting it pass for an absent one.
struct Options {
    bool Simulate = false;
    std::string Chip; // empty: the chip the settings select
    // Slot and path in command-line order; a slot named twice is kept twice and mapped in that
    // order.
    std::vector<std::pair<int, std::string>> Com;
    std::string Config;
    std::string File;       // loaded after start-up
    std::string Production; // the job of an operator's production window
    std::string Store;      // its station database, over the job's
};

// Status 2 is bad usage and adds the hint to --help. Status 1 is for a right command line that the
// machine can't serve, where the hint would mislead.
[[noreturn]] void Fail(const std::string& text, int status = 2) {
    std::fprintf(stderr, "orvane: %s\n", text.c_str());
    if (status == 2) std::fprintf(stderr, "Try 'orvane --help'.\n");
    std::exit(status);
}

// Takes the value of "--name=value" or of "--name value".
std::optional<std::string> Value_Of(const std::string& arg, const std::string& name, int& i,
                                    int argc, char** argv) {
    // The two-word form moves the caller's `i` onto the value, so the loop in Parse doesn't read
    // it again as a FILE. The value is taken as it stands, even when it begins with a dash.
    if (arg == name) {
        if (i + 1 >= argc) Fail(name + " needs a value");
        return std::string(argv[++i]);
    }
    // The "=" belongs to the compared prefix, so "--common" is no "--com". Only the first one is
    // cut off: "--com=3=/dev/ttyS0" gives "3=/dev/ttyS0". "--config=" gives an empty string, not
    // nullopt, and the caller refuses it.
    if (arg.rfind(name + "=", 0) == 0) return arg.substr(name.size() + 1);
    return std::nullopt;
}

// The first error ends the program through Fail, so a caller gets options that passed every check
// here. The Value_Of branches are tried in turn, and one that doesn't match leaves `i` alone.
Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The bare form takes no following word: in "--simulate NAME", NAME is read as the FILE. A
        // chip has to be joined with "=".
        if (arg == "--simulate") {
            options.Simulate = true;
        } else if (arg.rfind("--simulate=", 0) == 0) {
            options.Simulate = true;
            // 11 is the length of "--simulate=".
            options.Chip = arg.substr(11);
            if (!orvane::Find_Device(options.Chip)) Fail("unknown chip '" + options.Chip + "'");
        } else if (auto com = Value_Of(arg, "--com", i, argc, argv)) {
            int slot = 0;
            std::string path, error;
            if (!orvane::Parse_Com_Option(*com, slot, path, error)) Fail(error);
            options.Com.emplace_back(slot, path);
        } else if (auto config = Value_Of(arg, "--config", i, argc, argv)) {
            if (config->empty()) Fail("--config needs a file name");
            options.Config = *config;
        } else if (auto job = Value_Of(arg, "--production", i, argc, argv)) {
            if (job->empty()) Fail("--production needs a job file");
            options.Production = *job;
        } else if (auto store = Value_Of(arg, "--store", i, argc, argv)) {
            std::string error;
            // The factory itself is dropped: it is made here to have a bad STORE refused before a
            // window opens. The production window gets the text.
            if (!orvane::store::Store_Factory(*store, {}, error)) Fail(error);
            options.Store = *store;
        } else if (arg.empty() || arg[0] != '-') {
            // An empty argument also comes here and, when it is the first, leaves File empty,
            // which reads as no file.
            if (!options.File.empty()) Fail("one file at a time: '" + arg + "'");
            options.File = arg;
        } else {
            Fail("unknown option '" + arg + "'");
        }
    }
    // Pairs of options are checked after the loop, so their order on the command line doesn't
    // matter.
    if (!options.Store.empty() && options.Production.empty())
        Fail("--store goes with --production: the station database of its job's runs");
    if (!options.Production.empty() && !options.File.empty())
        Fail("a production window runs its job's image: '" + options.File + "' is not loaded");
    return options;
}

// The chip a --simulate without a name puts in the socket: the one the
// settings file selects, else the first offered chip.
std::string Chip_Of_Settings(const orvane::Config_Defaults& settings) {
    // A negative index means that the settings select no chip; entry 0 then stands in.
    const int index = settings.Device_Index >= 0 ? settings.Device_Index : 0;
    return std::string(orvane::Offered_Chips[static_cast<std::size_t>(index)]);
}

// The slot of the simulated board: the port the settings file names, so that
// start-up opens the board where it opened the last one; else the first free
// slot. A slot given by --com is left alone.
int Simulated_Slot(const orvane::Config_Defaults& settings, const Options& options,
                   orvane::Qt_Serial_Port& port) {
    // 0 means that the settings name no port.
    const int named = settings.Com_Port;
    bool taken = false;
    for (const auto& com : options.Com)
        taken = taken || com.first == named;
    // With port 3 in the settings and no --com, the board goes on 3. With "--com 3=PATH" it goes
    // on the first free slot, so main must have mapped the --com slots before this runs.
    if (named != 0 && !taken) return named;
    return port.First_Free_Slot();
}

// Starts the simulated board of --simulate and puts it on its COM slot; the
// slot it took.
int Start_Simulated_Board(const Options& options, const std::string& config,
                          orvane::Simulated_Board& board, orvane::Qt_Serial_Port& port) {
    // The settings are read here ahead of the window, because the chip and the slot must be known
    // before start-up opens a port.
    const orvane::Config_Defaults settings = orvane::Read_Config_Defaults(config);
    const std::string chip = options.Chip.empty() ? Chip_Of_Settings(settings) : options.Chip;
    std::string reason;
    if (!board.Start(chip, reason)) Fail("can't start the simulated board: " + reason, 1);
    const int slot = Simulated_Slot(settings, options, port);
    if (slot == 0) Fail("no free COM slot for the simulated board", 1);
    port.Map_Slot(slot, board.Device_Path());
    // Never 0 here, so callers can use 0 for "no simulated board".
    return slot;
}

bool Has_Display() {
#if defined(__linux__)
    // QT_QPA_PLATFORM counts because it can name a platform that needs no display, such as
    // offscreen. A variable set to nothing counts as unset.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
#else
    return true;
#endif
}

// --help and --version answer before anything else starts.
bool Answered_Help_Or_Version(int argc, char** argv) {
    // Every argument is looked at, even one in the place of a value: "--config --help" prints the
    // help. Of the two options, the first one found answers.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return true;
        }
        if (arg == "--version") {
            std::printf("orvane %s\n", orvane::ui::Program_Version);
            return true;
        }
    }
    return false;
}

// An operator's station: the production window alone, on its job, locked.
int Run_Production(const Options& options, const std::string& config, orvane::Qt_Serial_Port& port,
                   int simulated_slot) {
    std::vector<int> boards;
    for (const auto& com : options.Com)
        boards.push_back(com.first);
    if (simulated_slot != 0) boards.push_back(simulated_slot);
    orvane::ui::Production_Links links;
    links.Store = options.Store;
    // Declared before the window, which is given a reference to it, so that it is destroyed after
    // the window.
    orvane::ui::Qt_Modal_Asker asker;
    orvane::ui::Production_Window window(port, asker, config, true, boards, links);
    window.setWindowIcon(orvane::ui::Program_Icon());
    orvane::ui::Fit_On_Screen(window);
    bool end_requested = false;
    // Declared after the window and the flag its callbacks capture: it is destroyed first, and the
    // former handlers are back before either goes.
    orvane::ui::End_Signals end_signals;
    end_signals.Watch([&window] { window.End_Session(); },
                      [&end_requested] { end_requested = true; });
    window.show();
    // A job that can't be read is said in a notice; the session may end
    // while it is up, before the event loop runs.
    window.Open_Job(QString::fromStdString(options.Production));
    // A window closed during Open_Job can't end an event loop that starts afterwards; exec would
    // wait with nothing left to close.
    if (end_requested || !window.isVisible()) return 0;
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    // Comes before the display check and QApplication, so both answers work on a machine without a
    // display.
    if (Answered_Help_Or_Version(argc, argv)) return 0;
    // From here on a closed pipe on its output never ends the program.
    orvane::ui::Ignore_Closed_Pipes();
    // QApplication aborts the process when it can't reach a display; asking first gives a plain
    // message and status 1.
    if (!Has_Display()) {
        std::fputs("orvane: no display found; run it on a desktop, or under a virtual one: "
                   "xvfb-run ./scripts/run\n",
                   stderr);
        return 1;
    }

    // Must come before Parse, which would refuse a Qt option such as "-platform" as unknown.
    QApplication application(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationName("orvane");
    QApplication::setApplicationVersion(orvane::ui::Program_Version);
    QApplication::setDesktopFileName("orvane");
    const Options options = Parse(argc, argv);

    // applicationDirPath needs the QApplication made above.
    const std::string config =
        options.Config.empty()
            ? orvane::Default_Config_Path(QCoreApplication::applicationDirPath().toStdString())
            : options.Config;

    // The board and the port are declared before the windows and so outlive them: the main
    // window's destructor still calls the port to detach its handler.
    orvane::Simulated_Board board;
    orvane::Qt_Serial_Port port;
    for (const auto& [slot, path] : options.Com)
        port.Map_Slot(slot, path);
    const int simulated_slot =
        options.Simulate ? Start_Simulated_Board(options, config, board, port) : 0;

    // Returns before a Main_Window exists, so no second window is attached to the port during an
    // operator's session.
    if (!options.Production.empty()) return Run_Production(options, config, port, simulated_slot);

    orvane::ui::Qt_Modal_Asker asker;
    orvane::ui::Main_Window window(port, config, asker);
    bool end_requested = false;
    orvane::ui::End_Signals end_signals;
    // Load runs event loops of its own, so a signal can arrive before exec. The flag keeps that
    // for the tests below.
    end_signals.Watch(window, [&end_requested] { end_requested = true; });

    // Shown before Load, which waits for the window to be put in its place only when it is
    // visible.
    window.show();
    // A file named here takes the place of the last run's file.
    window.Load(options.File);
    if (end_requested) {
        orvane::Shut_Down(window.Application());
        return 0;
    }
    // Start-up may have opened another port or none. If the settings name COM 2 but --com took it,
    // the board may sit on 1, and 1 is chosen here. A slot that is already current and ticked is
    // left alone.
    if (simulated_slot != 0) {
        orvane::App& app = window.Application();
        if (app.State.Com_Port != simulated_slot || !window.Get_Com_Checked(simulated_slot))
            orvane::Choose_Com_Item(app, simulated_slot);
    }
    // The flag is tested again because choosing the port comes after the first test.
    const int status = end_requested || !window.isVisible() ? 0 : QApplication::exec();
    // Comes while the window still lives: the window owns the App that is shut down here.
    orvane::Shut_Down(window.Application());
    return status;
}
