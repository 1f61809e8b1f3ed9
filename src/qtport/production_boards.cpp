#include "qtport/production_boards.h"

#include "operations/logging_port.h"
#include "production/board_loop.h"
#include "qtport/board_link.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"
#include "qtport/serial_paths.h"

namespace orvane {

namespace {

using namespace orvane::production;

// A board's presenter: the station's, with the clock of Qt's event platform.
// The board waits on its port itself; nothing pumps events on its thread.
using Qt_Board_Presenter = Qt_Event_Presenter<Board_Presenter>;

} // namespace

void Run_Production_Board(const Board_Options& options, const Board_Port& port, const Plan& plan,
                          Station& station) {
    const std::string& name = port.Name;
    Qt_Event_Platform platform;
    Qt_Serial_Port qport;
    Logging_Port logging(qport, [&](const std::string& line) { station.Trace(name, line); });
    Qt_Board_Presenter ui(platform, station, name, options.Verbose);
    App app(ui, options.Verbose ? static_cast<Serial_Port&>(logging) : qport);
    Steady_Clock clock;
    Board board(app.Port, clock);
    Connect_Board(app, qport, board, options.Com_Maps);
    // After each exchange the front end may ask for a stop, which ends the
    // unit after its running step.
    if (options.Check_Stop) app.After_Exchange = [&] { options.Check_Stop(station); };
    int slot = port.Slot;
    if (!port.Path.empty()) {
        if (!serial_paths::Device_Present(port.Path)) {
            station.Board_Lost(name, port.Path + ": no such device");
            return;
        }
        slot = Slot_For_Path(qport, port.Path);
        qport.Map_Slot(slot, port.Path); // kept even when detection found it
    }
    Board_Loop loop(app, ui, station, plan, name, slot);
    loop.Run();
    if (app.Port.Is_Open()) app.Port.Close();
}

Production_Boards::Production_Boards(QObject* parent) : QObject(parent), Watch_(this) {
    // Whether every board has ended is looked at on this object's own thread:
    // the boards' threads post nothing to it.
    Watch_.setInterval(50);
    connect(&Watch_, &QTimer::timeout, this, [this] {
        if (Running()) return;
        Watch_.stop();
        emit Finished();
    });
}

Production_Boards::~Production_Boards() {
    // A QThread must not be destroyed while it runs.
    Wait();
}

void Production_Boards::Start(const Board_Options& options, const std::vector<Board_Port>& ports,
                              const Plan& plan, Station& station) {
    if (!Running()) {
        Wait(); // the threads of a run that has ended
        Threads_.clear();
    }
    for (const Board_Port& port : ports) {
        Running_.fetch_add(1);
        Threads_.emplace_back(QThread::create([this, &options, port, &plan, &station] {
            Run_Production_Board(options, port, plan, station);
            Running_.fetch_sub(1);
        }));
        Threads_.back()->start();
    }
    Watch_.start();
}

void Production_Boards::Wait() {
    for (auto& thread : Threads_)
        thread->wait();
}

} // namespace orvane
