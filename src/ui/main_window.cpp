#include "ui/main_window.h"

#include "operations/channel.h"
#include "operations/chip.h"
#include "operations/image_file.h"
#include "operations/outcome_words.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"
#include "session/session.h"
#include "ui/code_window.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/modal_asker.h"
#include "ui/pictures.h"
#include "ui/production_window.h"
#include "ui/recent_files.h"
#include "ui/result_bar.h"
#include "ui/toolbar_keys.h"
#include "ui/verify_detail.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

namespace orvane::ui {

namespace {

const char* const Help_Text =
    "To program a chip:\n"
    "1. Connect the programmer board and choose its port in the COM menu.\n"
    "2. Choose the chip under Device No.\n"
    "3. Load the HEX file (Ctrl+O).\n"
    "4. Run one step from the toolbar or the Action menu (F5 read, F6 blank check, F7 "
    "erase, F8 program, F9 verify, Ctrl+L lock), or tick the steps under Auto Function "
    "and press AUTO PROGRAM (F12).\n"
    "\n"
    "Esc (or File, Stop) ends a running operation after the current exchange.\n"
    "\n"
    "The bar under AUTO PROGRAM shows the result until the next operation starts: green "
    "\"Passed\" when the chip passed, red \"Failed\" when it failed (the line below says "
    "where and why), amber \"Stopped\" when you stopped it (the chip may be half done), "
    "and grey with the reason when nothing was done (\"No step ticked\", \"Tick a lock "
    "bit first\", \"Load a file first\", \"Not connected\", \"Edits kept\"): the chip was not "
    "touched.\n"
    "\n"
    "The Buffer line says what a program writes: the file and its CRC-32, or the image "
    "read from a chip and when, and whether it was edited since. With \"Auto reload HEX "
    "file\" on, PROG and AUTO PROGRAM read the file again first, asking before that loses edits "
    "made in the code buffer. With \"Check the chip's "
    "signature first\" on, nothing is read, checked, erased, written or locked on a chip "
    "other than the one chosen.";

} // namespace

QString Main_Caption() {
    return QString("ORVANE  [") + Maker_Web_Address + "]";
}

Main_Window::Main_Window(Qt_Serial_Port& port, std::string config_path, Modal_Asker& asker,
                         QWidget* parent)
    : QMainWindow(parent), Qt_Event_Presenter<Presenter>(*new Qt_Event_Platform(this)), Port_(port),
      Asker_(asker) {
    setObjectName("frmMain");
    setWindowTitle(Main_Caption());
    setWindowIcon(Program_Icon());
    setAcceptDrops(true);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    App_ = std::make_unique<App>(*this, port, std::move(config_path), this);
    Port_.Attach(Receive_Handler(*App_));
    Platform().Attach(Tick_Handler(*App_));
#ifdef _WIN32
    // A reply wakes the window's waits through the line's event.
    Platform().Watch_Port(&Port_);
#endif
    // The reply time-out tick, found by its name like every other widget.
    Platform().Tick_Timer()->setParent(&Platform());
    Platform().Tick_Timer()->setObjectName("tmrTime_Out");

    Build_Menus();
    Build_Toolbar();
    Build_Body();

    File_Update_ = new QTimer(this);
    File_Update_->setObjectName("tmrFile_Update");
    File_Update_->setInterval(1000);
    connect(File_Update_, &QTimer::timeout, this, &Main_Window::Refresh_File_Date);

    setFixedSize(Twips(7230), Twips(5565));
}

Main_Window::~Main_Window() {
    Port_.Attach(nullptr);
}

void Main_Window::Load(const std::string& file) {
    // A close while start-up still waits for the board would store half the
    // settings of the last run: from here on it waits for start-up to end.
    if (!Life_.Start_Up_Begins()) return;
    // The notices of start-up are centred on this window: it waits (a little)
    // until the window manager has put it in its place.
    if (isVisible() && windowHandle() && !windowHandle()->isExposed()) {
        QEventLoop wait;
        QTimer poll;
        int left = 50;
        connect(&poll, &QTimer::timeout, &wait, [&] {
            if (windowHandle()->isExposed() || --left <= 0) wait.quit();
        });
        poll.start(20);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    Platform().Start_Tick();
    File_Update_->start();
    // Nothing can be changed under start-up.
    Update_Locks();
    Start_Up(*App_, file);
    const bool end_due = Life_.Start_Up_Ends();
    Update_Locks();
    Refresh_Com_Tips();
    // With no board found, the empty panel says how to connect one.
    if (App_->State.Com_Port == 0 && Activity_Panel_->text().isEmpty())
        Set_Activity_Status(Connect_Hint);
    if (end_due) QTimer::singleShot(0, this, &Main_Window::Finish_Pending_End);
}

void Main_Window::Refresh_File_Date() {
    const std::string file = Get_File_Name();
    if (file.empty() || !Get_Auto_Reload()) return;
    const std::string text = File_Date_Text(file);
    if (!text.empty()) File_Date_->setText(QString::fromStdString(text));
}

// Each COM item's tip names its device and, for a USB serial adapter, what the
// adapter is: "/dev/ttyUSB0: FTDI FT232R USB UART, serial A50285BI
// (0403:6001)".
void Main_Window::Refresh_Com_Tips() {
    for (int n = 1; n <= 8; ++n) {
        std::string tip = Port_.Describe(n);
        if (!tip.empty())
            if (const std::optional<Usb_Adapter> adapter = Port_.Adapter(n))
                tip += ": " + Adapter_Text(*adapter);
        const QString text = QString::fromStdString(tip);
        QAction* item = Com_Item(n);
        item->setStatusTip(text);
        item->setToolTip(text.isEmpty() ? item->text() : text);
    }
}

void Main_Window::Run_Toolbar(const QString& key) {
    const std::optional<Mode> mode = Toolbar_Mode(key.toStdString());
    if (!mode) return; // CONFIG
    switch (*mode) {
    case Mode::Load:
        Load_File();
        return;
    case Mode::Save:
    case Mode::View_Code:
        // Neither touches the chip: the last result stays in view.
        Run_Operation(*App_, *mode, Form_Job(*App_));
        return;
    default:
        Run_Chip([this, mode] { return Run_Operation(*App_, *mode, Form_Job(*App_)); });
    }
}

void Main_Window::Run_Action_Item(const Action_Item& item) {
    switch (item.Run) {
    case Action_Run::Toolbar:
        Run_Toolbar(item.Toolbar_Key);
        return;
    case Action_Run::Read_Lock:
        Run_Chip([this] { return Run_Read_Lock(*App_, Form_Job(*App_)); });
        return;
    case Action_Run::Read_Checksum:
        Read_Checksum();
        return;
    case Action_Run::Automatic:
        Run_Chip([this] { return Run_Automatic(*App_, Form_Job(*App_)); });
        return;
    }
}

Chip_Outcome Main_Window::Run_Chip(const std::function<Chip_Outcome()>& run) {
    // A key or a menu item reached while the window is locked starts nothing
    // and leaves the result that is shown.
    if (Locked()) {
        Chip_Outcome refused;
        refused.Result = Op_Result::Failed;
        refused.Why = Fail_Reason::Refused;
        return refused;
    }
    Clear_Result();
    Result_->Begin();
    const Chip_Outcome outcome = run();
    Show_Result(outcome);
    return outcome;
}

void Main_Window::Read_Checksum() {
    const Chip_Outcome outcome =
        Run_Chip([this] { return Run_Read_Checksum(*App_, Form_Job(*App_)); });
    if (Verdict_Of(outcome) == Verdict::Passed)
        Show_Result_Detail(QString::fromStdString(Checksum_Words(App_->State)));
}

void Main_Window::Load_File(const QString& path) {
    if (Locked()) return;
    const int changes = Buffer_Changes_;
    Pending_Open_ = path;
    Run_Operation(*App_, Mode::Load, Form_Job(*App_));
    Pending_Open_.clear();
    // The result was that of the image the buffer held before.
    if (Buffer_Changes_ != changes) Clear_Result();
}

void Main_Window::Show_Result(const Chip_Outcome& outcome) {
    Result_->Show(outcome);
    Show_Result_Detail(QString::fromStdString(Outcome_Words(outcome, App_->State.Job)));
}

void Main_Window::Show_Result_Detail(const QString& words) {
    Result_Detail_->Set_Full_Text(words);
    Result_->Widget()->setToolTip(words);
}

void Main_Window::Buffer_Changed() {
    ++Buffer_Changes_;
    const QString text = QString::fromStdString(Buffer_Text(App_->State));
    Buffer_Label_->Set_Full_Text(text);
    // The code buffer window shows the buffer as it is now, not as it was.
    if (Code_Window_) Code_Window_->Follow_Buffer();
}

void Main_Window::Clear_Result() {
    Result_->Clear();
    Show_Result_Detail({});
    Clear_Verify_Failure(*Verify_Panel_, *Verify_Detail_);
    Activity_Panel_->setToolTip({});
}

void Main_Window::Connection_Changed() {
    const App_State& s = App_->State;
    if (Result_->Says_Not_Connected() && s.Com_Port != 0 && s.Board_Found) Clear_Result();
}

void Main_Window::Show_Help_Text() {
    const auto box = Make_Message_Box(this, Help_Text, "ORVANE Help");
    box->setObjectName("msgHelp");
    Asker_.Run(*box);
}

bool Main_Window::Locked() const {
    return App_->State.Busy || Life_.Starting();
}

void Main_Window::Update_Locks() {
    const bool locked = Locked();
    for (QAction* action : Toolbar_->actions())
        action->setEnabled(!locked && Toolbar_Mode(action->objectName().toStdString()));
    for (QAction* item : Action_Items_)
        item->setEnabled(!locked);
    for (QAction* item :
         {Load_Item_, Save_Item_, View_Item_, Production_Item_, Firmware_Item_, Auto_Reload_Item_,
          Check_Signature_Item_, Verify_After_Item_, Com_Menu_->menuAction()})
        item->setEnabled(!locked);
    Recent_->Set_Locked(locked);
    Auto_->setEnabled(!locked);
    Read_Lock_->setEnabled(!locked);
    Device_List_->setEnabled(!locked);
    // The frames take their boxes with them and give each its own state back.
    Auto_Frame_->setEnabled(!locked);
    Lock_Frame_->setEnabled(!locked);
    File_Name_->setReadOnly(locked);
    // Read-only shows: the box takes the window's grey while it is.
    QPalette names = File_Name_->palette();
    names.setBrush(QPalette::Base, palette().brush(locked ? QPalette::Window : QPalette::Base));
    File_Name_->setPalette(names);
    Stop_Item_->setEnabled(App_->State.Busy && !App_->State.Stop_Requested);
    if (Code_Window_) Code_Window_->Set_Locked(locked);
}

void Main_Window::Keep_Focus(QWidget* had) {
    Focus_Kept_ = nullptr;
    // The focus went on down the chain: the control it was on greyed out.
    if (!had || had == centralWidget() || focusWidget() == had) return;
    Focus_Kept_ = had;
    centralWidget()->setFocus(Qt::OtherFocusReason);
}

void Main_Window::Give_Focus_Back() {
    QPointer<QWidget> kept = Focus_Kept_;
    Focus_Kept_ = nullptr;
    // Unless the person put it somewhere else meanwhile.
    if (!kept || focusWidget() != centralWidget()) return;
    if (kept->isEnabled() && kept->isVisibleTo(this)) kept->setFocus(Qt::OtherFocusReason);
}

void Main_Window::Open_Recent(const QString& path) {
    if (Locked()) return;
    // The load command as ever, with the file already chosen.
    Load_File(path);
    // A file that is gone has been said so once: it leaves the list.
    if (!QFileInfo(path).isFile()) Recent_->Forget(path, Locked());
}

void Main_Window::Show_Help() {
    if (!Help_) Help_ = new Help_Window(this);
    // Beside the main window, as the code buffer window goes: on the screen,
    // not over the main window.
    const QRect main = frameGeometry();
    const QSize frame = Frame_Extra(*this);
    const QSize size = Help_->size() + frame;
    const Window_Places places =
        Place_By_Main(main, main, size, size.height(), Available_Area(*this), Twips(50));
    if (places.Main.topLeft() != main.topLeft()) move(places.Main.topLeft());
    Help_->move(places.Other.topLeft());
    Help_->show();
    Help_->raise();
}

void Main_Window::Show_About() {
    About_Dialog about(this);
    Centre_Over(about, *this);
    Asker_.Run(about);
}

namespace {

// The one local file a drop carries, or empty.
QString Dropped_File(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

void Main_Window::dragEnterEvent(QDragEnterEvent* event) {
    if (!Locked() && !Dropped_File(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Main_Window::dropEvent(QDropEvent* event) {
    const QString file = Dropped_File(event->mimeData());
    if (Locked() || file.isEmpty()) return;
    event->acceptProposedAction();
    Load_File(file);
}

void Main_Window::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        QWidget* under = childAt(event->position().toPoint());
        if (under == nullptr || under == centralWidget()) {
            Action_Menu_->popup(event->globalPosition().toPoint());
            event->accept();
            return;
        }
    }
    QMainWindow::mousePressEvent(event);
}

} // namespace orvane::ui
