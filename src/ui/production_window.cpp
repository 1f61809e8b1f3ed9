#include "ui/production_window.h"

#include "base/catalogue.h"
#include "base/image_sums.h"
#include "operations/outcome_words.h"
#include "production/unit_log.h"
#include "qtport/qt_serial_port.h"
#include "store/station_store.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/modal_asker.h"
#include "ui/production_listener.h"
#include "ui/recent_files.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace orvane::ui {

using namespace orvane::production;

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString Port_Name(int slot) {
    return QString("COM-%1").arg(slot);
}

// The reverse of Port_Name: "COM-3" gives 3. Other names, or a tail that is no number, give 0,
// which no tile has since slots start at 1.
int Slot_Of(const std::string& port) {
    // rfind with position 0 looks at the start only, so this is a test for the prefix.
    if (port.rfind("COM-", 0) != 0) return 0;
    return std::atoi(port.c_str() + 4);
}

// How a serial-number state that disagrees with its log is mended here: Start
// asks whether to rebuild it.
constexpr const char* Repair_Advice = "Start offers to rebuild it from the log";

} // namespace

Production_Window::Production_Window(Qt_Serial_Port& ports, Modal_Asker& asker,
                                     std::string settings_file, bool locked,
                                     std::vector<int> boards, Production_Links links,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), Ports_(ports), Asker_(asker),
      Settings_File_(std::move(settings_file)), Locked_(locked), Links_(std::move(links)),
      Listener_(std::make_unique<Listener>(*this)), Boards_(new Production_Boards(this)) {
    setObjectName("frmProduction");
    setAttribute(Qt::WA_DeleteOnClose, false);
    Build();
    if (boards.empty()) {
        const QStringList stored =
            Program_Store().value("production/boards").toString().split(',', Qt::SkipEmptyParts);
        for (const QString& slot : stored)
            boards.push_back(slot.toInt());
    }
    for (int slot : boards)
        if (slot >= 1 && slot <= 8)
            Board_Checks_[static_cast<std::size_t>(slot - 1)]->setChecked(true);
    connect(Boards_, &Production_Boards::Finished, this, &Production_Window::On_Finished);
    Rebuild_Tiles();
    Show_Job();
    Check_Ready();
}

// The boards' threads use the station and the listener, both members here, so they must have ended
// before the members are destroyed. The stop is asked for first; otherwise Wait() would last as
// long as the run.
Production_Window::~Production_Window() {
    if (Run_) Run_->Station_Of().Request_Stop();
    Boards_->Wait();
}

void Production_Window::Build() {
    setWindowTitle(Locked_ ? "ORVANE Production (job locked)" : "ORVANE Production");
    // Everything but the buttons scrolls when the window is smaller than it
    // (a small screen, large fonts): Start, Stop and Close stay in view.
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("scrProduction");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* job_row = new QHBoxLayout;
    Job_Text_ = new QLabel(this);
    Job_Text_->setObjectName("lblJob");
    Job_Text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Job_Text_->setWordWrap(true);
    job_row->addWidget(Job_Text_, 1);
    Open_Button_ = new QPushButton("&Open Job...", this);
    Open_Button_->setObjectName("cmdOpen_Job");
    New_Button_ = new QPushButton("&New Job from Window...", this);
    New_Button_->setObjectName("cmdNew_Job");
    job_row->addWidget(Open_Button_, 0, Qt::AlignTop);
    job_row->addWidget(New_Button_, 0, Qt::AlignTop);
    // An operator's station runs its job as it is: an engineer edits the
    // file or makes a new one.
    Open_Button_->setVisible(!Locked_);
    New_Button_->setVisible(!Locked_ && Links_.Job_From_Window != nullptr);
    connect(Open_Button_, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, "Open Production Job", {},
                                                          "Production job (*.orvjob)");
        if (!path.isEmpty()) Open_Job(QDir::toNativeSeparators(path));
    });
    connect(New_Button_, &QPushButton::clicked, this, &Production_Window::New_Job_From_Window);
    layout->addLayout(job_row);

    auto* boards_row = new QHBoxLayout;
    boards_row->addWidget(new QLabel("Boards:", this));
    for (int slot = 1; slot <= 8; ++slot) {
        auto* check = new QCheckBox(Port_Name(slot), this);
        check->setObjectName(QString("chkBoard_%1").arg(slot));
        connect(check, &QCheckBox::toggled, this, [this] {
            QStringList ticked;
            for (int s : Ticked())
                ticked << QString::number(s);
            Program_Store().setValue("production/boards", ticked.join(','));
            Rebuild_Tiles();
            Check_Ready();
        });
        Board_Checks_[static_cast<std::size_t>(slot - 1)] = check;
        boards_row->addWidget(check);
    }
    boards_row->addStretch(1);
    layout->addLayout(boards_row);

    Tile_Area_ = new QWidget(this);
    Tile_Area_->setObjectName("fraTiles");
    new QGridLayout(Tile_Area_);
    layout->addWidget(Tile_Area_, 3);

    Counters_ = new Elided_Label(this, Qt::ElideRight);
    Counters_->setObjectName("lblCounters");
    QFont large = Counters_->font();
    large.setPointSizeF(large.pointSizeF() * 1.4);
    large.setBold(true);
    Counters_->setFont(large);
    layout->addWidget(Counters_);

    Units_ = new QTableWidget(0, 8, this);
    Units_->setObjectName("tblUnits");
    Units_->setHorizontalHeaderLabels(
        {"Time", "Port", "Unit", "Serial", "Result", "Seconds", "Fail address", "Status"});
    Units_->horizontalHeader()->setStretchLastSection(true);
    // The longest result a unit has is said whole.
    Units_->setColumnWidth(4,
                           std::max(Units_->columnWidth(4),
                                    Units_->fontMetrics().horizontalAdvance("NOT RECORDED") + 16));
    Units_->verticalHeader()->setVisible(false);
    Units_->verticalHeader()->setDefaultSectionSize(Units_->fontMetrics().height() + 6);
    Units_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Units_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(Units_, 2);

    Notice_ = new QLabel(this);
    Notice_->setObjectName("lblNotice");
    Notice_->setWordWrap(true);
    Notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Notice_);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    Start_Button_ = new QPushButton("&Start", this);
    Start_Button_->setObjectName("cmdStart");
    Stop_Button_ = new QPushButton("S&top", this);
    Stop_Button_->setObjectName("cmdStop");
    auto* close = new QPushButton("&Close", this);
    close->setObjectName("cmdClose");
    // Large enough to hit at the bench: two lines of text high.
    for (QPushButton* b : {Start_Button_, Stop_Button_, close})
        b->setMinimumHeight(b->fontMetrics().lineSpacing() * 2 + 4);
    buttons->addWidget(Start_Button_);
    buttons->addWidget(Stop_Button_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    connect(Start_Button_, &QPushButton::clicked, this, &Production_Window::Start);
    connect(Stop_Button_, &QPushButton::clicked, this, &Production_Window::Stop);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // Before Start, what is on disk and which devices are there is looked at
    // again now and then: a tile says a problem before Start, not after.
    Check_Timer_ = new QTimer(this);
    Check_Timer_->setInterval(2000);
    connect(Check_Timer_, &QTimer::timeout, this, [this] {
        if (!Running()) Check_Ready();
    });
    Check_Timer_->start();
    // Room for four tiles across and a screenful of the log in the window's
    // font; the main window makes it smaller to fit a smaller screen.
    const QFontMetrics metrics = fontMetrics();
    resize(QSize(metrics.averageCharWidth() * 150, metrics.lineSpacing() * 46)
               .expandedTo(minimumSizeHint()));
    Update_Counters();
}

// The ticked slots in rising order, which is also the order of the tiles.
std::vector<int> Production_Window::Ticked() const {
    std::vector<int> ticked;
    for (int slot = 1; slot <= 8; ++slot)
        if (Board_Checks_[static_cast<std::size_t>(slot - 1)]->isChecked()) ticked.push_back(slot);
    return ticked;
}

Board_Tile* Production_Window::Tile(int slot) const {
    const auto it = Tiles_.find(slot);
    return it == Tiles_.end() ? nullptr : it->second;
}

Board_Tile* Production_Window::Tile_Of(const std::string& port) const {
    return Tile(Slot_Of(port));
}

// Makes one tile for each ticked board. Refused during a run, when reports still have to find
// their tiles.
void Production_Window::Rebuild_Tiles() {
    if (Running()) return;
    // Deleting a widget also takes it out of its layout. The map is cleared at once, so Tile()
    // cannot return a dead pointer.
    for (auto& [slot, tile] : Tiles_)
        delete tile;
    Tiles_.clear();
    auto* grid = static_cast<QGridLayout*>(Tile_Area_->layout());
    const std::vector<int> ticked = Ticked();
    const int columns = ticked.size() <= 4 ? static_cast<int>(ticked.size()) : 4;
    // A grid remembers the stretch of a column after its widgets are gone: going from four tiles
    // to two, the last two columns would otherwise keep half the width.
    for (int column = 0; column < 4; ++column)
        grid->setColumnStretch(column, 0);
    int at = 0;
    for (int slot : ticked) {
        auto* tile = new Board_Tile(Port_Name(slot), Q(Ports_.Describe(slot)), Tile_Area_);
        // Fills row by row: with six boards there are 4 columns, and the sixth (at = 5) lands in
        // row 1, column 1. The max() keeps the divisor above zero.
        grid->addWidget(tile, at / std::max(columns, 1), at % std::max(columns, 1));
        grid->setColumnStretch(at % std::max(columns, 1), 1);
        Tiles_[slot] = tile;
        ++at;
    }
}

void Production_Window::Show_Job() {
    if (!Has_Job_) {
        Job_Text_->setToolTip({});
        Job_Text_->setText(!Job_Error_.isEmpty() ? "<b>No job:</b> " + Job_Error_.toHtmlEscaped()
                           : Locked_             ? QString("No job.")
                                     : QString("No job: open a job file, or make one from what "
                                               "the main window holds."));
        return;
    }
    // The image's CRC-32 as the main window's Buffer line and the unit log
    // give it, once the file is the one the job recorded; the file's
    // checksum (which locks the job to it) only on hover.
    QString text = QString("<b>%1</b><br>%2 from %3%4<br>steps %5")
                       .arg(QFileInfo(Job_Path_).fileName().toHtmlEscaped(), Q(Job_.Chip),
                            Q(Job_.Image).toHtmlEscaped(),
                            Job_Problem_.isEmpty()
                                ? " (CRC-32 " + Q(Crc_Over(Plan_.Image, Plan_.Image_End)) + ")"
                                : QString(),
                            Q(Job_.Steps.Names()));
    Job_Text_->setToolTip("The image file's checksum (CRC-32 of the file's bytes): " +
                          Q(Hex32(Job_.Image_Crc32)));
    if (Job_.Lock_Level) text += QString(", lock %1").arg(Job_.Lock_Level);
    text += Job_.Serial.empty() ? QString(", no serial numbers")
                                : ", serial " + Q(Job_.Serial).toHtmlEscaped();
    text += "<br>log " + Q(Job_.Log).toHtmlEscaped();
    text += Job_.Count ? QString(", until %1 passed").arg(Job_.Count) : QString(", until stopped");
    if (!Job_.Note.empty()) text += "<br><i>" + Q(Job_.Note).toHtmlEscaped() + "</i>";
    Job_Text_->setText(text);
    setWindowTitle((Locked_ ? "ORVANE Production (job locked) - " : "ORVANE Production - ") +
                   QFileInfo(Job_Path_).fileName());
}

bool Production_Window::Open_Job(const QString& path) {
    if (Running()) return false;
    Job_File job;
    std::string error;
    if (!Read_Job_File(path.toStdString(), job, error)) {
        // Said on the tiles too, where an operator looks.
        Has_Job_ = false;
        Job_Error_ = Q(error);
        Show_Job();
        Check_Ready();
        QMessageBox::warning(this, "Production job", Q(error));
        return false;
    }
    Job_Error_.clear();
    Job_ = job;
    Job_Path_ = path;
    Has_Job_ = true;
    // Another job starts from nothing: no counters, units or notices of the
    // last one.
    Units_->setRowCount(0);
    Notice_->clear();
    Clock_.invalidate();
    Update_Counters();
    Check_Ready();
    Say_Serial_Notice();
    return true;
}

// Where the job's serial numbers go on from, as the run will say it again.
void Production_Window::Say_Serial_Notice() {
    if (!Job_Problem_.isEmpty() || Job_.Serial.empty()) return;
    // A station database says where its numbers go on when the run opens it.
    if (!Links_.Store.empty() || !Job_.Store.empty()) return;
    Serial_Field field;
    std::string error;
    if (!Parse_Serial_Field(Job_.Serial, field, error)) return;
    const std::string log = production::Job_Path(Job_Path_.toStdString(), Job_.Log);
    const std::string notice = Serial_Notice(log, field, Repair_Advice, error);
    Say(Q(notice.empty() ? error : notice));
}

void Production_Window::Check_Ready() {
    Job_Problem_.clear();
    if (!Has_Job_) {
        Job_Problem_ = Job_Error_.isEmpty() ? QString("No job") : Job_Error_;
    } else {
        Serial_Field field;
        std::string error;
        if (!Plan_Job(Job_, Job_Path_.toStdString(), Plan_, field, error)) Job_Problem_ = Q(error);
    }
    Start_Problem_ = Job_Problem_;
    if (Tiles_.empty() && Start_Problem_.isEmpty()) Start_Problem_ = "No board ticked";
    for (auto& [slot, tile] : Tiles_) {
        QString problem;
        if (!Ports_.Exists(slot))
            problem =
                Port_Name(slot) + ": no device" +
                (Ports_.Describe(slot).empty() ? QString() : " (" + Q(Ports_.Describe(slot)) + ")");
        if (!problem.isEmpty()) {
            tile->Show(Board_Tile::State::Not_Ready, "No device", problem);
            if (Start_Problem_.isEmpty()) Start_Problem_ = problem;
        } else if (!Job_Problem_.isEmpty()) {
            const bool refused = Has_Job_ || !Job_Error_.isEmpty();
            tile->Show(Board_Tile::State::Not_Ready, refused ? "Job refused" : "No job",
                       refused ? Job_Problem_ : QString());
        } else if (tile->Current() == Board_Tile::State::Not_Ready ||
                   tile->Current() == Board_Tile::State::Ready) {
            tile->Show(Board_Tile::State::Ready, "Ready", "Start when the chips are at hand");
        }
    }
    Show_Job();
    Update_Controls();
}

// Must follow each change of Running() or Start_Problem_, on which the buttons depend. The boxes
// are locked during a run because Rebuild_Tiles would ignore a tick made then.
void Production_Window::Update_Controls() {
    const bool running = Running();
    Start_Button_->setEnabled(!running && Start_Problem_.isEmpty());
    Start_Button_->setToolTip(Start_Problem_);
    Stop_Button_->setEnabled(running);
    Open_Button_->setEnabled(!running);
    New_Button_->setEnabled(!running);
    for (QCheckBox* check : Board_Checks_)
        check->setEnabled(!running);
}

bool Production_Window::Running() const {
    // Until its end has been shown: the boards' threads and then On_Finished.
    return Run_ != nullptr || Boards_->Running();
}

void Production_Window::Start() {
    if (Running()) return;
    Check_Ready();
    if (!Start_Problem_.isEmpty()) {
        QMessageBox::warning(this, "Production", Start_Problem_);
        return;
    }
    Run_Request request;
    request.Job = Plan_;
    request.Serial = Job_.Serial;
    request.Serial_Overwrite = Job_.Serial_Overwrite;
    request.Log = production::Job_Path(Job_Path_.toStdString(), Job_.Log);
    request.Job_File = Job_Path_.toStdString();
    request.Settings_File = Settings_File_;
    request.Holder = "orvane production";
    request.Stop_Name = Stop_Button_Name;
    request.Another_Log = "give the job another log";
    std::string error;
    if (const std::string store = Links_.Store.empty() ? Job_.Store : Links_.Store; !store.empty())
        if (request.Store = store::Store_Factory(store, {}, error); !request.Store)
            return void(QMessageBox::warning(this, "Production", Q(error)));
    request.Repair_Advice = Repair_Advice;
    auto run = std::make_unique<Production_Run>();
    std::vector<std::string> said;
    if (!run->Open(request, *Listener_, error, said)) {
        if (!run->Serial_State_Refused())
            return void(QMessageBox::warning(this, "Production", Q(error)));
        // The person may have it rebuilt from the log, as --repair-serial-state does.
        const auto question = Make_Question(this, Q(error) + ".\n\n" + Repair_Serial_Question);
        question->setObjectName("msgRepair_Serial_State");
        if (!Is_Yes(*question, Asker_.Run(*question))) return;
        request.Repair_Serial_State = true;
        run = std::make_unique<Production_Run>();
        said.clear();
        if (!run->Open(request, *Listener_, error, said))
            return void(QMessageBox::warning(this, "Production", Q(error)));
    }
    Run_ = std::move(run);
    if (Links_.Before_Start) Links_.Before_Start();
    QStringList lines;
    for (const std::string& line : said)
        lines << Q(line);
    Notice_->setText(lines.join('\n'));
    Options_ = {};
    std::vector<Board_Port> ports;
    for (auto& [slot, tile] : Tiles_) {
        ports.push_back({Port_Name(slot).toStdString(), slot, {}});
        const std::string device = Ports_.Describe(slot);
#ifndef _WIN32
        if (!device.empty()) Options_.Com_Maps.emplace_back(slot, device);
#endif
        tile->Show(Board_Tile::State::Connecting, "Connecting");
        tile->Set_Note({});
    }
    Clock_.start();
    Boards_->Start(Options_, ports, Run_->Job(), Run_->Station_Of());
    Update_Controls();
    Update_Counters();
}

// Only asks; the run ends later in On_Finished. The button is switched off directly because
// Update_Controls would enable it while the run lasts.
void Production_Window::Stop() {
    if (!Run_) return;
    Run_->Station_Of().Request_Stop();
    Stop_Button_->setEnabled(false);
    Say("Stopping: each board ends after its running step.");
}

// Closes the window without a question: at once when idle, otherwise after the run, when
// On_Finished sees Close_Pending_.
void Production_Window::End_Session() {
    if (!Running()) {
        close();
        return;
    }
    Close_Pending_ = true;
    Stop();
}

void Production_Window::On_Finished() {
    if (Run_) {
        Update_Counters();
        const Station_Summary summary = Run_->Station_Of().Summary();
        for (auto& [slot, tile] : Tiles_)
            if (tile->Current() == Board_Tile::State::Waiting ||
                tile->Current() == Board_Tile::State::Connecting ||
                tile->Current() == Board_Tile::State::Wrong_Chip)
                tile->Show(Board_Tile::State::Done, "Ended",
                           summary.Count_Reached ? "the count has passed" : "the run ended");
        Say(summary.Count_Reached    ? "The run has ended: the count of units passed."
            : summary.Stop_Requested ? "The run has ended: stopped."
                                     : "The run has ended.");
    }
    Run_.reset(); // the log and its lock are let go
    Update_Controls();
    emit Run_Ended();
    // A close that waited for the run is done now, once: the next close of
    // the window asks again.
    if (std::exchange(Close_Pending_, false)) close();
}

// Adds a line below what is there; Start replaces the text, so the lines of one run stay together.
void Production_Window::Say(const QString& text) {
    Notice_->setText(Notice_->text().isEmpty() ? text : Notice_->text() + "\n" + text);
}

void Production_Window::closeEvent(QCloseEvent* event) {
    if (!Running()) {
        Close_Pending_ = false;
        event->accept();
        emit Closed();
        return;
    }
    event->ignore();
    if (Close_Pending_) return;
    const auto question = Make_Question(this, Stop_Production_Question);
    question->setObjectName("msgStop_Production");
    const bool yes = Is_Yes(*question, Asker_.Run(*question));
    if (!yes) return;
    // The run may have ended while the question was read.
    if (!Running()) {
        close();
        return;
    }
    Close_Pending_ = true;
    Stop();
}

} // namespace orvane::ui
