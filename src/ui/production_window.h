#pragma once
// frmProduction: production at the bench. A job (from a job file, or made
// from what the main window holds) runs on one or more boards, each shown as
// a tile; the counters and the last units below. It starts a run as
// orvane-cli produce does, on the same log and serial numbers, so a line may
// switch between the two. Opened with a job to run only (an operator's
// station), nothing of the job can be changed from it.

#include "production/job_file.h"
#include "production/run.h"
#include "qtport/production_boards.h"
#include "ui/board_tile.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace orvane {
class Qt_Serial_Port;
} // namespace orvane

namespace orvane::ui {

class Modal_Asker;

// The question asked when the window is closed while a run goes on.
inline const char* const Stop_Production_Question =
    "Production is running. Stop it after the running step and close?";
// Who a stop from this window names in a stopped unit's status.
inline const char* const Stop_Button_Name = "the Stop button";
// Asked when Start finds the serial-number state at odds with the log.
inline const char* const Repair_Serial_Question =
    "Rebuild the serial-number state from the log? The numbers go on above the highest any "
    "unit holds; none a chip may hold is handed out again.";

// What the main window gives the production window.
struct Production_Links {
    // The main window's job as a production job (chip, image, steps, lock),
    // or false with why it can't be one. Empty for an operator's station.
    std::function<bool(production::Job_File&, std::string&)> Job_From_Window;
    // Called before the boards start: the main window lets go of its port.
    std::function<void()> Before_Start;
    // The station database runs keep their units in over the job's (orvane
    // --store); empty: the job's store, else its log.
    std::string Store;
};

class Production_Window : public QWidget {
    Q_OBJECT
  public:
    // `ports` knows the COM slots and their devices; the modal windows are
    // shown through `asker`; `settings_file` is the program's own (never a
    // log). `locked`: the job is the operator's, not
    // to be changed here. `boards`: the COM slots ticked at first.
    Production_Window(Qt_Serial_Port& ports, Modal_Asker& asker, std::string settings_file,
                      bool locked, std::vector<int> boards, Production_Links links = {},
                      QWidget* parent = nullptr);
    ~Production_Window() override;

    // Opens the job at `path`; false (said) when it can't be read.
    bool Open_Job(const QString& path);
    // Made from the main window, with the serial field, log, count and note
    // asked for; saved where the person says, then opened.
    void New_Job_From_Window();
    bool Running() const;
    void Start();
    // The running steps end, "04" is sent, no unit starts.
    void Stop();
    // The session ends (SIGTERM, SIGHUP): a run is stopped and the window
    // closes once it has ended, asking nothing.
    void End_Session();
    // A close waits for the run to stop (answered Yes, or the session ends).
    bool Close_Pending() const { return Close_Pending_; }
    Board_Tile* Tile(int slot) const;
    const QString& Job_Path() const { return Job_Path_; }
    // Why Start can't go, or empty (the job, and every board ticked).
    QString Start_Problem() const { return Start_Problem_; }

  signals:
    void Run_Ended();
    // The window was closed (nothing runs any more).
    void Closed();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    class Listener;
    friend class Listener;

    void Build();
    // The job checked against the disk, the boards against the devices there:
    // each tile says what keeps it from starting.
    void Check_Ready();
    void Rebuild_Tiles();
    void Show_Job();
    void Say_Serial_Notice();
    void Update_Controls();
    void Update_Counters();
    void Add_Unit_Row(const production::Unit_Record& record);
    void Unit_Finished(const production::Unit_Record& record);
    // A line under the tiles: what the run or the station says.
    void Say(const QString& text);
    void On_Finished();
    Board_Tile* Tile_Of(const std::string& port) const;
    std::vector<int> Ticked() const;

    Qt_Serial_Port& Ports_;
    Modal_Asker& Asker_;
    const std::string Settings_File_;
    const bool Locked_;
    Production_Links Links_;

    production::Job_File Job_;
    QString Job_Path_;
    bool Has_Job_ = false;
    production::Plan Plan_;
    QString Job_Problem_;
    QString Job_Error_; // why the job last opened could not be read
    QString Start_Problem_;

    std::unique_ptr<Listener> Listener_;
    std::unique_ptr<production::Production_Run> Run_;
    Board_Options Options_;
    Production_Boards* Boards_ = nullptr;
    QElapsedTimer Clock_;
    bool Close_Pending_ = false;

    QLabel* Job_Text_ = nullptr;
    QPushButton* Open_Button_ = nullptr;
    QPushButton* New_Button_ = nullptr;
    std::array<QCheckBox*, 8> Board_Checks_{};
    QWidget* Tile_Area_ = nullptr;
    std::map<int, Board_Tile*> Tiles_;
    QLabel* Counters_ = nullptr;
    QLabel* Notice_ = nullptr;
    QTableWidget* Units_ = nullptr;
    QPushButton* Start_Button_ = nullptr;
    QPushButton* Stop_Button_ = nullptr;
    QTimer* Check_Timer_ = nullptr;
};

} // namespace orvane::ui
