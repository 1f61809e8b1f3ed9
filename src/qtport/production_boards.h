#pragma once
// The boards of a production run, each on a thread of its own with its own
// port, event loop and logic, running the board loop until the station is
// finished or the board is lost. Both front ends run production through it.

#include "production/plan.h"
#include "production/station.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// A board of the run: COM slot `Slot`, or the device `Path` (given a slot of
// its own); `Name` is how the station names it ("COM-1", "/dev/ttyUSB0").
struct Board_Port {
    std::string Name;
    int Slot = 0;
    std::string Path;
};

struct Board_Options {
    bool Verbose = false; // every status text and the wire traffic to the station
    std::vector<std::pair<int, std::string>> Com_Maps; // --com N=PATH
    // Called after each exchange with a board and as it waits: a front end's
    // way to ask for a stop it learns of in no other way (a signal).
    std::function<void(production::Station&)> Check_Stop;
};

// One board, on the thread that calls it.
void Run_Production_Board(const Board_Options& options, const Board_Port& port,
                          const production::Plan& plan, production::Station& station);

// Every board on a thread of its own. Finished() is emitted once all have
// ended; the caller keeps the options, ports, plan and station alive until
// then.
class Production_Boards : public QObject {
    Q_OBJECT
  public:
    explicit Production_Boards(QObject* parent = nullptr);
    ~Production_Boards() override;
    void Start(const Board_Options& options, const std::vector<Board_Port>& ports,
               const production::Plan& plan, production::Station& station);
    bool Running() const { return Running_.load() > 0; }
    // Blocks until every board has ended.
    void Wait();

  signals:
    void Finished();

  private:
    std::vector<std::unique_ptr<QThread>> Threads_;
    std::atomic<int> Running_{0};
    QTimer Watch_;
};

} // namespace orvane
