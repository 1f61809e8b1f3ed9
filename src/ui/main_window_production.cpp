// File > Production...: the production window over the main window. The
// main window's chip, file, ticked steps and lock bits make a new job; while
// the production window is open the main window is locked, and it lets go of
// its port before the boards start.

#include "ui/main_window.h"

#include "base/catalogue.h"
#include "operations/port_select.h"
#include "qtport/qt_serial_port.h"
#include "ui/production_window.h"
#include "ui/window_places.h"

#include <QFileInfo>
#include <QTimer>

#include <utility>

namespace orvane::ui {

bool Main_Window::Job_From_Window(production::Job_File& job, std::string& error) {
    const std::string chip = Get_Device_Text();
    if (!Find_Device(chip)) {
        error = "Choose the chip in the main window first.";
        return false;
    }
    const App_State& s = App_->State;
    const std::string file = Get_File_Name();
    if (file.empty() || s.Buffer.Kind != Buffer_Kind::File) {
        error = "Load the image file in the main window first: a job programs a file, and the "
                "code buffer holds none.";
        return false;
    }
    if (s.Buffer.Edited) {
        error = "The code buffer has changes that are not in " + file +
                ": save them first, for a job programs the file.";
        return false;
    }
    job.Chip = chip;
    job.Image = QFileInfo(QString::fromStdString(file)).absoluteFilePath().toStdString();
    job.Format =
        QFileInfo(QString::fromStdString(file)).suffix().compare("bin", Qt::CaseInsensitive) == 0
            ? "bin"
            : "hex";
    job.Steps = {};
    for (const Step_Info& step : Steps)
        if (step.Which != Step::Detect && Get_Box(step.Auto_Box)) job.Steps.Add(step.Which);
    if (job.Steps.Empty()) {
        error = "Tick the steps of the Auto Function in the main window first.";
        return false;
    }
    // A unit passes only once its chip has been read back: the verify that
    // Option > Verify after program adds to a program goes in as the verify
    // step.
    if (job.Steps.Has(Step::Program) && !job.Steps.Has(Step::Verify)) {
        if (!Get_Verify_After_Program()) {
            error = "Program Code is ticked without Verify Code, and Option > Verify after "
                    "program is off: a production unit passes only once its chip has been read "
                    "back. Tick Verify Code, or turn Verify after program on.";
            return false;
        }
        job.Steps.Add(Step::Verify);
    }
    job.Lock_Level = 0;
    if (job.Steps.Has(Step::Lock)) {
        job.Lock_Level = Get_Box(Box::Lock_Bit3)   ? 3
                         : Get_Box(Box::Lock_Bit2) ? 2
                         : Get_Box(Box::Lock_Bit1) ? 1
                                                   : 0;
        if (job.Lock_Level == 0) {
            error = "The Lock Bit step is ticked but no lock bit: tick one, or leave the step out.";
            return false;
        }
    }
    return true;
}

void Main_Window::Show_Production() {
    if (Locked()) return;
    if (!Production_) {
        Production_Links links;
        links.Job_From_Window = [this](production::Job_File& job, std::string& error) {
            return Job_From_Window(job, error);
        };
        // The boards of the run open their ports themselves; the main
        // window's board may be one of them.
        links.Before_Start = [this] {
            if (!App_->Port.Is_Open()) return;
            Port_Lent_ = App_->State.Com_Port;
            Close_Port(*App_);
            Active_Com_Menu(*App_, 0);
            Set_Port_Status("Disconnect");
            Set_Activity_Status("COM-" + std::to_string(Port_Lent_) +
                                " is with the production window.");
        };
        std::vector<int> boards;
        if (App_->State.Com_Port != 0) boards.push_back(App_->State.Com_Port);
        Production_ = std::make_unique<Production_Window>(Port_, Asker_, App_->Config_Path, false,
                                                          std::move(boards), std::move(links));
        connect(Production_.get(), &Production_Window::Closed, this, [this] {
            setEnabled(true);
            activateWindow();
            if (Session_Ending_ || std::exchange(Close_After_Production_, false)) {
                // The close waited for the run; it goes on once the
                // production window has gone (it is closing as this runs).
                QTimer::singleShot(0, this, &QWidget::close);
                return;
            }
            // The board the main window let go of for the run is connected
            // again, as choosing its COM item would; a board that does not
            // answer now, or a port that is gone (its cable pulled during the
            // run), is said on the status bar, not in a notice nobody asked
            // for.
            if (const int slot = std::exchange(Port_Lent_, 0); slot != 0 && !Locked()) {
                Quiet_Notices_ = true;
                Held_Notice_.clear();
                Choose_Com_Item(*App_, slot);
                Quiet_Notices_ = false;
                if (!Held_Notice_.isEmpty()) Set_Activity_Status(Held_Notice_.toStdString());
                Connection_Changed();
            }
        });
        // Over the main window, and no larger than its screen holds.
        Fit_Over(*Production_, *this);
    }
    setEnabled(false);
    Production_->show();
    Production_->raise();
    Production_->activateWindow();
}

} // namespace orvane::ui
