#include "ui/main_window.h"

#include "base/catalogue.h"
#include "base/intel_hex.h"
#include "operations/channel.h"
#include "operations/chip.h"
#include "operations/chip_select.h"
#include "operations/image_file.h"
#include "operations/operation.h"
#include "operations/port_select.h"
#include "operations/verify_words.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"
#include "qtport/simulated_board.h"
#include "session/session.h"
#include "state/lock_rules.h"
#include "ui/code_window.h"
#include "ui/dialogs.h"
#include "ui/pictures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace orvane::ui {

namespace {

struct Toolbar_Button {
    const char* Caption;
    const char* Key;
    const char* Tip;
    QKeySequence::StandardKey Key_Sequence = QKeySequence::UnknownKey;
};

// The tips say what a button does; the key is in the tip where it has one.
const Toolbar_Button Toolbar_Buttons[] = {
    {"LOAD", "tbrLoad", "Load a HEX file into the code buffer (Ctrl+O)"},
    {"SAVE", "tbrSave", "Save the code buffer as a HEX file (Ctrl+S)"},
    {"READ", "tbrRead", "Read the whole chip into the code buffer (F5)", QKeySequence::Refresh},
    {"BLANK", "tbrBlank", "Check that the chip is blank"},
    {"ERASE", "tbrErase", "Erase the whole chip"},
    {"PROG", "tbrProgram", "Program the code buffer into the chip"},
    {"VERIFY", "tbrVerify", "Compare the chip with the code buffer"},
    {"LOCK", "tbrLock", "Write the lock bits ticked under Lock Bit"},
    {"CONFIG", "tbrConfig", "Not used by this programmer"},
    {"VCD", "tbrViewCode", "Show and edit the code buffer"},
    {"ID", "tbrDetect_ID", "Check the chip's signature against the chosen chip"},
};

const char* const Help_Text =
    "To program a chip:\n"
    "1. Connect the programmer board and choose its port in the COM menu.\n"
    "2. Choose the chip under Device No.\n"
    "3. Load the HEX file (Ctrl+O).\n"
    "4. Run one step from the toolbar (READ is F5), or tick the steps under Auto "
    "Function and press AUTO PROGRAM.\n"
    "\n"
    "Esc (or File, Stop) ends a running operation after the current exchange. The bar "
    "under AUTO PROGRAM shows the result: green when it passed, red when it failed.";

QSettings Store() {
    return QSettings("orvane", "orvane");
}

struct Box_Widget {
    Box Which;
    const char* Name;
    const char* Caption;
};

constexpr Box_Widget Box_Widgets[] = {
    {Box::Detect_ID, "chkDetect_ID", "Detect ID"},
    {Box::Erase_Chip, "chkErase_Chip", "Erase Chip"},
    {Box::Blank_Check, "chkBlank_Check", "Blank Check"},
    {Box::Program_Code, "chkProgram_Code", "Program Code"},
    {Box::Verify_Code, "chkVerify_Code", "Verify Code"},
    {Box::Write_Config, "chkWrite_Config", "Write Conig"},
    {Box::Lock_Bit, "chkLock_Bit", "Lock Bit"},
    {Box::Lock_Bit1, "chkLock_Bit1", "Lock Bit1"},
    {Box::Lock_Bit2, "chkLock_Bit2", "Lock Bit2"},
    {Box::Lock_Bit3, "chkLock_Bit3", "Lock Bit3"},
};

std::size_t Index(Box box) {
    return static_cast<std::size_t>(box);
}

QAction* Item(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

QLabel* Value_Label(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setMinimumWidth(10);
    return label;
}

// The chip's note under its values: a sunken box of wrapped text.
QLabel* Note_Label(QWidget* parent) {
    auto* note = new QLabel(parent);
    note->setObjectName("lblDevice_Note");
    note->setFrameShape(QFrame::StyledPanel);
    note->setFrameShadow(QFrame::Sunken);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setMargin(2);
    return note;
}

QLabel* Status_Panel(QStatusBar* bar, const char* name) {
    auto* panel = new QLabel(bar);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    return panel;
}

} // namespace

QStringList Recent_Files() {
    QStringList files = Store().value("recent_files").toStringList();
    while (files.size() > Recent_File_Limit)
        files.removeLast();
    return files;
}

void Forget_Recent_Files() {
    Store().remove("recent_files");
}

std::optional<Mode> Toolbar_Mode(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, Mode>, 10> Keys = {{
        {"tbrLoad", Mode::Load},
        {"tbrSave", Mode::Save},
        {"tbrViewCode", Mode::View_Code},
        {"tbrRead", Mode::Read},
        {"tbrErase", Mode::Erase},
        {"tbrBlank", Mode::Blank},
        {"tbrProgram", Mode::Program},
        {"tbrVerify", Mode::Verify},
        {"tbrLock", Mode::Lock},
        {"tbrDetect_ID", Mode::Detect_ID},
    }};
    for (const auto& [k, mode] : Keys)
        if (key == k) return mode;
    return std::nullopt;
}

QString Main_Caption() {
    return QString("ORVANE  [") + Maker_Web_Address + "]";
}

QString Qt_File_Filter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << (name.contains("(" + patterns + ")") ? name : name + " (" + patterns + ")");
    }
    if (parts.size() % 2 == 1 && !parts.back().isEmpty()) out << parts.back();
    return out.join(";;");
}

Main_Window::Main_Window(Qt_Serial_Port& port, std::string config_path, QWidget* parent)
    : QMainWindow(parent), Qt_Event_Presenter<Presenter>(*new Qt_Event_Platform(this)),
      Port_(port) {
    setObjectName("frmMain");
    setWindowTitle(Main_Caption());
    setWindowIcon(Program_Icon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    App_ = std::make_unique<App>(*this, port, std::move(config_path), this);
    Port_.Attach(Receive_Handler(*App_));
    Platform().Attach(Tick_Handler(*App_));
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

void Main_Window::Build_Menus() {
    Build_File_Menu();
    Build_Action_Menu();
    Build_Com_Menu();
    Build_Option_Menu();
    Build_Help_Menu();
}

void Main_Window::Build_File_Menu() {
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("mnuFile");
    Load_Item_ = Item(file, "mnuFile_Load", "&Load File");
    Load_Item_->setShortcut(QKeySequence::Open);
    connect(Load_Item_, &QAction::triggered, this,
            [this] { Run_Operation(*App_, Mode::Load, Form_Job(*App_)); });
    Save_Item_ = Item(file, "mnuFile_Save", "&Save File");
    Save_Item_->setShortcut(QKeySequence::Save);
    connect(Save_Item_, &QAction::triggered, this, [this] { Run_Toolbar("tbrSave"); });
    Recent_Menu_ = file->addMenu("&Recent Files");
    Recent_Menu_->setObjectName("mnuFile_Recent");
    Refresh_Recent_Menu();
    View_Item_ = Item(file, "mnuFile_View_Buffer", "View Buffer");
    connect(View_Item_, &QAction::triggered, this, [this] { Show_Code_Window(); });
    file->addSeparator();
    Stop_Item_ = Item(file, "mnuFile_Stop", "S&top");
    Stop_Item_->setShortcut(Qt::Key_Escape);
    // Esc reaches it from the code buffer window too.
    Stop_Item_->setShortcutContext(Qt::ApplicationShortcut);
    Stop_Item_->setEnabled(false);
    Stop_Item_->setStatusTip("End the running operation after the current exchange");
    connect(Stop_Item_, &QAction::triggered, this, &Main_Window::Request_Stop);
    file->addSeparator();
    QAction* exit = Item(file, "mnuFile_Exit", "E&xit");
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exit, &QAction::triggered, this, &Main_Window::Exit_Program);
}

// Hidden from the bar; the right mouse button pops it up. Its items do nothing.
void Main_Window::Build_Action_Menu() {
    Action_Menu_ = menuBar()->addMenu("&Action");
    Action_Menu_->setObjectName("mnuAction");
    Item(Action_Menu_, "mnuAction_Reset", "Reset");
    Item(Action_Menu_, "mnuAction_Erase", "Erase");
    Item(Action_Menu_, "mnuAction_Secure_Device", "Secure Device");
    Item(Action_Menu_, "mnuAction_Read_Checksum", "Read Checksum");
    Item(Action_Menu_, "mnuAction_Read_ID", "Read ID");
    Action_Menu_->menuAction()->setVisible(false);
}

void Main_Window::Build_Com_Menu() {
    Com_Menu_ = menuBar()->addMenu("&COM");
    Com_Menu_->setObjectName("mnuCom");
    for (int n = 1; n <= 8; ++n) {
        const QByteArray name = "mnuCom_" + QByteArray::number(n);
        QAction* item = Item(Com_Menu_, name.constData(), QString("COM-%1").arg(n));
        item->setCheckable(true);
        Com_Items_[static_cast<std::size_t>(n - 1)] = item;
        connect(item, &QAction::triggered, this, [this, item, n](bool checked) {
            // The check mark is the logic's to set: put back what it was.
            item->setChecked(!checked);
            Choose_Com_Item(*App_, n);
        });
    }
    Com_Menu_->addSeparator();
    Scan_Item_ = Item(Com_Menu_, "mnuCom_Scan_Port", "Scan Port");
    connect(Scan_Item_, &QAction::triggered, this, [this] {
        Scan_Port_Menu(*App_);
        Refresh_Com_Tips();
    });
    connect(Com_Menu_, &QMenu::aboutToShow, this, &Main_Window::Refresh_Com_Tips);
}

void Main_Window::Build_Option_Menu() {
    QMenu* option = menuBar()->addMenu("&Option");
    option->setObjectName("mnuOption");
    Auto_Reload_Item_ = Item(option, "mnuOption_Auto_Reload", "Auto reload HEX file");
    Auto_Reload_Item_->setCheckable(true);
    Auto_Reload_Item_->setChecked(true);
    QAction* verify = Item(option, "mnuOption_Verify_After_Program", "Verify after program");
    verify->setCheckable(true);
    verify->setVisible(false);
}

void Main_Window::Build_Help_Menu() {
    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("mnuHelp");
    QAction* contents = Item(help, "mnuHelp_Contents", "ORVANE &Help");
    contents->setShortcut(QKeySequence::HelpContents);
    connect(contents, &QAction::triggered, this, &Main_Window::Show_Help_Text);
    Firmware_Item_ = Item(help, "mnuHelp_Check_Firmware", "Check firmware version");
    connect(Firmware_Item_, &QAction::triggered, this, [this] { Check_Firmware(*App_); });
    help->addSeparator();
    connect(Item(help, "mnuHelp_About", "&About"), &QAction::triggered, this,
            &Main_Window::Show_About);
    QAction* adapter = Item(help, "mnuHelp_Adapter", "Orvane ISP Adapter");
    adapter->setVisible(false);
    connect(adapter, &QAction::triggered, this, &Main_Window::Show_Help);
}

void Main_Window::Build_Toolbar() {
    Toolbar_ = new QToolBar("Toolbar", this);
    Toolbar_->setObjectName("Toolbar1");
    Toolbar_->setMovable(false);
    Toolbar_->setFloatable(false);
    Toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    Toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar_->setIconSize(QSize(20, 20));
    QFont small = Toolbar_->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    Toolbar_->setFont(small);
    Toolbar_->setStyleSheet("QToolBar { spacing: 0px; padding: 0px; }"
                            "QToolButton { padding: 1px 1px; margin: 0px; }");
    for (const auto& button : Toolbar_Buttons) {
        QAction* action = new QAction(Toolbar_Icon(button.Key), button.Caption, this);
        action->setObjectName(button.Key);
        action->setToolTip(button.Tip);
        action->setShortcut(button.Key_Sequence);
        Toolbar_->addAction(action);
        if (QWidget* w = Toolbar_->widgetForAction(action)) {
            w->setObjectName(QString(button.Key) + "_Button");
            w->setMinimumWidth(40);
        }
        const QString key = button.Key;
        connect(action, &QAction::triggered, this, [this, key] { Run_Toolbar(key); });
    }
    addToolBar(Qt::TopToolBarArea, Toolbar_);
}

void Main_Window::Build_Body() {
    auto* body = new QWidget(this);
    body->setObjectName("frmMain_Surface");
    // Framed boxes, as the window always had, whatever the style draws.
    body->setStyleSheet("QGroupBox { border: 1px solid palette(mid); border-radius: 3px;"
                        " margin-top: 7px; padding-top: 3px; }"
                        "QGroupBox::title { subcontrol-origin: margin; left: 7px;"
                        " padding: 0 3px; }");
    setCentralWidget(body);

    QGridLayout* file_rows = Build_File_Rows(body);
    QGroupBox* info = Build_Device_Info(body);
    Build_Boxes(body);
    Build_Auto_Frame(body);
    Build_Lock_Frame(body);
    Build_Run_Controls(body);
    Lay_Out_Body(body, file_rows, info);
    Build_Read_Lock();
    Build_Status_Bar();
}

QGridLayout* Main_Window::Build_File_Rows(QWidget* body) {
    File_Name_ = new QLineEdit(body);
    File_Name_->setObjectName("txtFile_Name");
    File_Date_ = new QLabel("--/--/--", body);
    File_Date_->setObjectName("lblFile_Date_Time");

    auto* file_rows = new QGridLayout;
    file_rows->setHorizontalSpacing(6);
    file_rows->setVerticalSpacing(2);
    file_rows->addWidget(new QLabel("File Name", body), 0, 0);
    file_rows->addWidget(File_Name_, 0, 1);
    file_rows->addWidget(new QLabel("Last Update", body), 1, 0);
    file_rows->addWidget(File_Date_, 1, 1);
    return file_rows;
}

QGroupBox* Main_Window::Build_Device_Info(QWidget* body) {
    auto* info = new QGroupBox("Device Information", body);
    info->setObjectName("fraDevice_Information");
    Device_List_ = new QComboBox(info);
    Device_List_->setObjectName("cmbDevice_List");
    Device_List_->setEditable(false);
    connect(Device_List_, &QComboBox::activated, this, [this] { Apply_Selected_Chip(*App_); });
    Device_Type_ = Value_Label(info, "lblDevice_Type");
    Flash_Memory_ = Value_Label(info, "lblFlash_Memory");
    Buffer_Size_ = Value_Label(info, "lblBuffer_Size");
    Option_Adaptor_ = Value_Label(info, "lblOption_Adaptor");
    Device_Note_ = Note_Label(info);
    auto* info_grid = new QGridLayout(info);
    info_grid->setContentsMargins(6, 2, 6, 4);
    info_grid->setHorizontalSpacing(6);
    info_grid->setVerticalSpacing(1);
    const char* captions[] = {"Device No.", "Device Type", "Flash Memory", "Buffer Size",
                              "Option Adapter"};
    QWidget* values[] = {Device_List_, Device_Type_, Flash_Memory_, Buffer_Size_, Option_Adaptor_};
    for (int row = 0; row < 5; ++row) {
        info_grid->addWidget(new QLabel(captions[row], info), row, 0);
        info_grid->addWidget(values[row], row, 1);
    }
    info_grid->addWidget(Device_Note_, 5, 0, 1, 2);
    info_grid->setRowStretch(5, 1);
    info_grid->setColumnStretch(1, 1);
    return info;
}

void Main_Window::Build_Boxes(QWidget* body) {
    for (const auto& box : Box_Widgets) {
        auto* check = new QCheckBox(box.Caption, body);
        check->setObjectName(box.Name);
        Boxes_[Index(box.Which)] = check;
    }
    Boxes_[Index(Box::Detect_ID)]->setEnabled(false);
    Boxes_[Index(Box::Write_Config)]->setEnabled(false);
    for (Box box : {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3})
        connect(Boxes_[Index(box)], &QCheckBox::clicked, this,
                [this, box] { Lock_Box_Clicked(*App_, box); });
}

void Main_Window::Move_Boxes(QGroupBox* frame, QBoxLayout* layout,
                             std::initializer_list<Box> boxes) {
    for (Box box : boxes) {
        Boxes_[Index(box)]->setParent(frame);
        layout->addWidget(Boxes_[Index(box)]);
    }
}

void Main_Window::Build_Auto_Frame(QWidget* body) {
    Auto_Frame_ = new QGroupBox("Auto Function", body);
    Auto_Frame_->setObjectName("fraAuto_Function");
    auto* layout = new QVBoxLayout(Auto_Frame_);
    layout->setContentsMargins(8, 2, 6, 4);
    layout->setSpacing(0);
    Move_Boxes(Auto_Frame_, layout,
               {Box::Detect_ID, Box::Erase_Chip, Box::Blank_Check, Box::Program_Code,
                Box::Verify_Code, Box::Write_Config, Box::Lock_Bit});
}

void Main_Window::Build_Lock_Frame(QWidget* body) {
    Lock_Frame_ = new QGroupBox("Lock Bit", body);
    Lock_Frame_->setObjectName("fraLock_Bit");
    auto* layout = new QHBoxLayout(Lock_Frame_);
    layout->setContentsMargins(8, 2, 6, 4);
    Move_Boxes(Lock_Frame_, layout, {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3});
}

void Main_Window::Build_Run_Controls(QWidget* body) {
    Auto_ = new QPushButton("AUTO PROGRAM", body);
    Auto_->setObjectName("cmdAuto");
    QFont bold = Auto_->font();
    bold.setBold(true);
    Auto_->setFont(bold);
    Auto_->setMinimumHeight(30);
    Auto_->setToolTip("Run the steps ticked under Auto Function, one after another");
    connect(Auto_, &QPushButton::clicked, this,
            [this] { Show_Result(Run_Automatic(*App_, Form_Job(*App_))); });

    Progress_ = new QProgressBar(body);
    Progress_->setObjectName("ProgressBar1");
    Progress_->setTextVisible(false);
    Progress_->setRange(0, 100);
    Progress_->setValue(0);
    Progress_->setMaximumHeight(16);
    Progress_->setAlignment(Qt::AlignCenter);

    // Where the last verify failed: the group as the file has it and as the
    // chip answered it, the differing bytes in bold red.
    Verify_Detail_ = new QLabel(body);
    Verify_Detail_->setObjectName("lblVerify_Detail");
    Verify_Detail_->setTextFormat(Qt::RichText);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(Auto_->font().pointSizeF() * 0.9);
    Verify_Detail_->setFont(fixed);
    Verify_Detail_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
}

void Main_Window::Lay_Out_Body(QWidget* body, QGridLayout* file_rows, QGroupBox* info) {
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(info, 1);
    left->addWidget(Lock_Frame_);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(Auto_Frame_);
    right->addStretch(1);
    right->addWidget(Verify_Detail_);
    right->addWidget(Auto_);
    right->addWidget(Progress_);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(6);
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(3);
    layout->addLayout(file_rows);
    layout->addLayout(columns, 1);
}

// Below the visible part of the window, as it always was.
void Main_Window::Build_Read_Lock() {
    Read_Lock_ = new QPushButton("READ LOCK", this);
    Read_Lock_->setObjectName("cmdRead_Lock");
    Read_Lock_->setGeometry(Twips(120), Twips(5640), Twips(1215), Twips(375));
    connect(Read_Lock_, &QPushButton::clicked, this,
            [this] { Show_Result(Run_Read_Lock(*App_, Form_Job(*App_))); });
}

void Main_Window::Build_Status_Bar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    Port_Panel_ = Status_Panel(bar, "StatusBar1_Panel1");
    Port_Panel_->setText("Disconnect");
    Port_Panel_->setMinimumWidth(Twips(1800));
    Activity_Panel_ = Status_Panel(bar, "StatusBar1_Panel2");
    Verify_Panel_ = Status_Panel(bar, "StatusBar1_Panel3");
    Verify_Panel_->hide();
    bar->addWidget(Port_Panel_);
    bar->addWidget(Activity_Panel_, 1);
    bar->addWidget(Verify_Panel_);
    setStatusBar(bar);
}

void Main_Window::Load() {
    if (Loaded_) return;
    Loaded_ = true;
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
    // A close while start-up still waits for the board would store half the
    // settings of the last run: it waits for start-up to end. Nothing can be
    // changed under it meanwhile.
    Starting_ = true;
    Update_Locks();
    Start_Up(*App_);
    Starting_ = false;
    Update_Locks();
    Refresh_Com_Tips();
    // With no board found, the empty panel says how to connect one.
    if (App_->State.Com_Port == 0 && Activity_Panel_->text().isEmpty())
        Set_Activity_Status(Connect_Hint);
    if (Close_Pending_ || Exit_Pending_)
        QTimer::singleShot(0, this, &Main_Window::Finish_Pending_End);
}

void Main_Window::Refresh_File_Date() {
    const std::string file = Get_File_Name();
    if (file.empty() || !Get_Auto_Reload()) return;
    const std::string text = File_Date_Text(file);
    if (!text.empty()) File_Date_->setText(QString::fromStdString(text));
}

void Main_Window::Refresh_Com_Tips() {
    for (int n = 1; n <= 8; ++n) {
        const QString path = QString::fromStdString(Port_.Describe(n));
        QAction* item = Com_Items_[static_cast<std::size_t>(n - 1)];
        item->setStatusTip(path);
        item->setToolTip(path.isEmpty() ? item->text() : path);
    }
}

void Main_Window::Run_Toolbar(const QString& key) {
    const std::optional<Mode> mode = Toolbar_Mode(key.toStdString());
    if (!mode) return; // CONFIG
    const Chip_Outcome outcome = Run_Operation(*App_, *mode, Form_Job(*App_));
    if (*mode != Mode::Load && *mode != Mode::Save && *mode != Mode::View_Code)
        Show_Result(outcome);
}

void Main_Window::Show_Result(const Chip_Outcome& outcome) {
    const Op_Result result = outcome.Result;
    if (result == Op_Result::No_Port) return; // nothing ran: the port notice said why
    const bool passed = result == Op_Result::Ok;
    const char* text = passed ? "Passed" : Stop_Asked_ ? "Stopped" : "Failed";
    const char* colour = passed ? "#2e8b3a" : Stop_Asked_ ? "#c07800" : "#c0392b";
    Progress_->setValue(Progress_->maximum());
    Progress_->setFormat(text);
    Progress_->setTextVisible(true);
    Progress_->setStyleSheet(QString("QProgressBar { text-align: center; }"
                                     "QProgressBar::chunk { background-color: %1; }")
                                 .arg(colour));
    Progress_->setProperty("result", text);
}

void Main_Window::Clear_Result() {
    Stop_Asked_ = false;
    Progress_->setStyleSheet({});
    Progress_->setProperty("result", QVariant());
    Progress_->setValue(Progress_->minimum());
    // While it runs, the bar says how to stop it.
    Progress_->setFormat("%p%  (Esc: stop)");
    Progress_->setTextVisible(true);
    Verify_Panel_->clear();
    Verify_Panel_->hide();
    Verify_Detail_->clear();
}

void Main_Window::Show_Help_Text() {
    const auto box = Make_Message_Box(this, Help_Text, "ORVANE Help");
    box->setObjectName("msgHelp");
    Run_Modal(*box);
}

void Main_Window::Request_Stop() {
    if (!App_->State.Busy) return;
    orvane::Request_Stop(*App_);
    Stop_Asked_ = true;
    Stop_Item_->setEnabled(false);
}

void Main_Window::End_Session() {
    No_Question_ = true;
    close();
}

void Main_Window::Update_Locks() {
    const bool locked = Logic_Busy_ || Starting_;
    Locked_ = locked;
    for (QAction* action : Toolbar_->actions())
        action->setEnabled(!locked);
    for (QAction* item : {Load_Item_, Save_Item_, View_Item_, Firmware_Item_, Auto_Reload_Item_,
                          Com_Menu_->menuAction(), Recent_Menu_->menuAction()})
        item->setEnabled(!locked);
    if (!locked) Recent_Menu_->menuAction()->setEnabled(!Recent_Files().isEmpty());
    Auto_->setEnabled(!locked);
    Read_Lock_->setEnabled(!locked);
    Device_List_->setEnabled(!locked);
    // The frames take their boxes with them and give each its own state back.
    Auto_Frame_->setEnabled(!locked);
    Lock_Frame_->setEnabled(!locked);
    File_Name_->setReadOnly(locked);
    Stop_Item_->setEnabled(Logic_Busy_ && !Stop_Asked_);
    if (Code_Window_) Code_Window_->Set_Locked(locked);
}

void Main_Window::Remember_Recent(const QString& path) {
    if (path.isEmpty()) return;
    const QString full = QFileInfo(path).absoluteFilePath();
    QStringList files = Recent_Files();
    files.removeAll(full);
    files.prepend(full);
    while (files.size() > Recent_File_Limit)
        files.removeLast();
    Store().setValue("recent_files", files);
    Refresh_Recent_Menu();
}

void Main_Window::Refresh_Recent_Menu() {
    Recent_Menu_->clear();
    const QStringList files = Recent_Files();
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        const QString shown = fontMetrics().elidedText(path, Qt::ElideMiddle, Twips(6000));
        QAction* item = Recent_Menu_->addAction(QString("&%1  %2").arg(i + 1).arg(shown));
        item->setObjectName(QString("mnuFile_Recent_%1").arg(i + 1));
        item->setData(path);
        item->setStatusTip(path);
        connect(item, &QAction::triggered, this, [this, path] { Open_Recent(path); });
    }
    Recent_Menu_->menuAction()->setEnabled(!files.isEmpty() && !Locked_);
}

void Main_Window::Open_Recent(const QString& path) {
    if (Locked_) return;
    // The load command as ever, with the file already chosen.
    Pending_Open_ = path;
    Run_Operation(*App_, Mode::Load, Form_Job(*App_));
    Pending_Open_.clear();
}

void Main_Window::Show_Help() {
    if (!Help_) Help_ = new Help_Window(this);
    // Beside the main window, as the code buffer window goes: on the screen.
    const QRect main = frameGeometry();
    const QSize frame = main.size() - size();
    Help_->move(Beside(main, Help_->size() + frame, Available_Area(*this), Twips(50)).topLeft());
    Help_->show();
    Help_->raise();
}

void Main_Window::Show_About() {
    About_Dialog about(this);
    Centre_Over(about, *this);
    Run_Modal(about);
}

void Main_Window::Exit_Program() {
    if (App_->State.Busy && !No_Question_) {
        Ask_Stop_And_End(true);
        return;
    }
    if (App_->State.Busy || Starting_) {
        orvane::Request_Stop(*App_);
        Exit_Pending_ = true;
        return;
    }
    Shut_Down(*App_);
    Ending_ = true;
    close();
    QCoreApplication::quit();
}

void Main_Window::Ask_Stop_And_End(bool exit) {
    if (Question_) return; // already asked
    const auto answer = [this, exit](bool yes) {
        if (!yes) return;
        if (App_->State.Busy) {
            // It ends after the current exchange; then the window goes.
            Request_Stop();
            (exit ? Exit_Pending_ : Close_Pending_) = true;
        } else if (exit) {
            QTimer::singleShot(0, this, &Main_Window::Exit_Program);
        } else {
            QTimer::singleShot(0, this, &QWidget::close);
        }
    };
    auto box = Make_Question(this, Stop_And_Close_Question);
    box->setObjectName("msgStop_And_Close");
    if (Test_Hooks().Modal) {
        Test_Hooks().Modal(*box);
        answer(Is_Yes(*box, box->result()));
        return;
    }
    // The operation goes on while the question waits: it is not asked in a
    // loop of its own, which would hold the operation's exchange.
    Question_ = box.release();
    Question_->setAttribute(Qt::WA_DeleteOnClose);
    Question_->setWindowModality(Qt::WindowModal);
    connect(Question_, &QDialog::finished, this, [this, answer](int result) {
        const bool yes = Is_Yes(*Question_, result);
        Question_ = nullptr;
        answer(yes);
    });
    Question_->open();
}

void Main_Window::closeEvent(QCloseEvent* event) {
    if (App_->State.Busy && !No_Question_) {
        Ask_Stop_And_End(false);
        event->ignore();
        return;
    }
    if (App_->State.Busy || Starting_) {
        // Let the operation end after its current exchange; the window closes
        // when it has.
        orvane::Request_Stop(*App_);
        Close_Pending_ = true;
        event->ignore();
        return;
    }
    if (Help_) Help_->close();
    if (Code_Window_) Code_Window_->close();
    if (!Ending_) Shut_Down(*App_);
    Ending_ = true;
    File_Update_->stop();
    event->accept();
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

void Main_Window::Finish_Pending_End() {
    if (!Close_Pending_ && !Exit_Pending_) return;
    if (App_->State.Busy || Starting_) {
        QTimer::singleShot(50, this, &Main_Window::Finish_Pending_End);
        return;
    }
    if (Exit_Pending_) {
        Exit_Pending_ = Close_Pending_ = false;
        Exit_Program();
    } else {
        Close_Pending_ = false;
        close();
    }
}

// ---- Presenter ----

void Main_Window::Set_Port_Status(const std::string& text) {
    Port_Panel_->setText(QString::fromStdString(text));
}

void Main_Window::Set_Activity_Status(const std::string& text) {
    Activity_Panel_->setText(QString::fromStdString(text));
}

void Main_Window::Set_Progress_Max(int value) {
    Progress_->setRange(0, std::max(1, value));
}

void Main_Window::Set_Progress_Value(int value) {
    Progress_->setValue(std::clamp(value, Progress_->minimum(), Progress_->maximum()));
}

void Main_Window::Show_Message(const std::string& text) {
    Run_Modal(*Make_Message_Box(this, QString::fromStdString(text)));
}

void Main_Window::Show_Alert(Alert_Kind kind) {
    Alert_Dialog alert(this);
    alert.Set_Kind(static_cast<int>(kind));
    Centre_Over(alert, *this);
    Run_Modal(alert);
}

void Main_Window::Show_Device_Info(const Device_Info_Texts& info) {
    Device_Type_->setText(QString::fromStdString(info.Type));
    Flash_Memory_->setText(QString::fromStdString(info.Flash));
    Buffer_Size_->setText(QString::fromStdString(info.Buffer_Range));
    Option_Adaptor_->setText(QString::fromStdString(info.Adapter));
    Device_Note_->setText(QString::fromStdString(info.Note));
}

void Main_Window::Enable_Lock_Bit3(bool enabled) {
    Boxes_[Index(Box::Lock_Bit3)]->setEnabled(enabled);
}

void Main_Window::Device_List_Add(const std::string& name) {
    const QSignalBlocker quiet(Device_List_);
    Device_List_->addItem(QString::fromStdString(name));
    Device_List_->setCurrentIndex(-1);
}

void Main_Window::Set_Device_Index(int index) {
    const QSignalBlocker quiet(Device_List_);
    Device_List_->setCurrentIndex(index);
}

int Main_Window::Get_Device_Index() {
    return Device_List_->currentIndex();
}

std::string Main_Window::Get_Device_Text() {
    return Device_List_->currentText().toStdString();
}

std::string Main_Window::Get_File_Name() {
    return File_Name_->text().toStdString();
}

void Main_Window::Set_File_Name(const std::string& path) {
    File_Name_->setText(QString::fromStdString(path));
}

void Main_Window::Set_File_Date(const std::string& text) {
    File_Date_->setText(QString::fromStdString(text));
    // The date comes with every file read whole: it is a recent file now.
    Remember_Recent(File_Name_->text());
}

int Main_Window::Get_Box(Box box) {
    return Boxes_[Index(box)]->isChecked() ? 1 : 0;
}

void Main_Window::Set_Box(Box box, int value) {
    QCheckBox* check = Boxes_[Index(box)];
    const QSignalBlocker quiet(check);
    check->setChecked(value != 0);
}

bool Main_Window::Get_Auto_Reload() {
    return Auto_Reload_Item_->isChecked();
}

void Main_Window::Set_Auto_Reload(bool on) {
    Auto_Reload_Item_->setChecked(on);
}

void Main_Window::Set_Com_Enabled(int item, bool enabled) {
    if (item >= 1 && item <= 8) Com_Items_[static_cast<std::size_t>(item - 1)]->setEnabled(enabled);
}

bool Main_Window::Get_Com_Checked(int item) {
    return item >= 1 && item <= 8 && Com_Items_[static_cast<std::size_t>(item - 1)]->isChecked();
}

void Main_Window::Set_Com_Checked(int item, bool checked) {
    if (item >= 1 && item <= 8) Com_Items_[static_cast<std::size_t>(item - 1)]->setChecked(checked);
}

void Main_Window::Set_Scan_Enabled(bool enabled) {
    Scan_Item_->setEnabled(enabled);
}

std::string Main_Window::Ask_Open_File(const std::string& filter) {
    if (!Pending_Open_.isEmpty()) return Pending_Open_.toStdString();
    const QString qt_filter = Qt_File_Filter(filter);
    if (Test_Hooks().Open_File) return Test_Hooks().Open_File(qt_filter).toStdString();
    return QFileDialog::getOpenFileName(this, "Open", File_Name_->text(), qt_filter).toStdString();
}

std::string Main_Window::Ask_Save_File(const std::string& filter) {
    const QString qt_filter = Qt_File_Filter(filter);
    if (Test_Hooks().Save_File) return Test_Hooks().Save_File(qt_filter).toStdString();
    return QFileDialog::getSaveFileName(this, "Save", File_Name_->text(), qt_filter).toStdString();
}

void Main_Window::Show_Code_Window() {
    if (!Code_Window_) {
        Code_Window_ = new Code_Window(*App_, this);
        Code_Window_->Set_Locked(Locked_);
    }
    Code_Window_->Open();
}

void Main_Window::Set_Busy(bool busy) {
    if (busy && !Logic_Busy_) Clear_Result();
    Logic_Busy_ = busy;
    if (!busy && Progress_->property("result").isNull()) Progress_->setTextVisible(false);
    Update_Locks();
    emit Busy_Changed(busy);
    if (!busy && (Close_Pending_ || Exit_Pending_))
        QTimer::singleShot(0, this, &Main_Window::Finish_Pending_End);
}

void Main_Window::Verify_Result_Changed() {
    Show_Verify_Detail();
    const auto& fail = App_->State.Verify_Fail;
    if (fail.Address < 0) {
        Activity_Panel_->setToolTip({});
    } else {
        const Verify_Failure_Words words = Describe(fail);
        Activity_Panel_->setToolTip(
            QString("Verify: %1 byte(s) differ in the group at 0x%2, the first at 0x%3.\n"
                    "The file has %4\nthe chip has %5")
                .arg(fail.Mismatches.size())
                .arg(QString::fromStdString(words.Group), QString::fromStdString(words.First),
                     QString::fromStdString(fail.Expected).toUpper(),
                     QString::fromStdString(fail.Read).toUpper()));
    }
    if (Code_Window_) Code_Window_->Verify_Result_Changed();
}

} // namespace orvane::ui

namespace orvane::ui {

void Main_Window::Show_Verify_Detail() {
    const auto& fail = App_->State.Verify_Fail;
    if (fail.Address < 0 || fail.Group_Address < 0) {
        Verify_Panel_->clear();
        Verify_Panel_->hide();
        Verify_Detail_->clear();
        return;
    }
    // Verify stops at the first group that differs: what is known is that
    // group, nothing after it.
    const Verify_Failure_Words words = Describe(fail);
    Verify_Panel_->setText(QString::fromStdString(words.Count + " in the group at " + words.Group));
    Verify_Panel_->show();
    const QString expected = QString::fromStdString(fail.Expected).toUpper();
    const QString read = QString::fromStdString(fail.Read).toUpper();
    const auto row = [&](const char* name, const QString& bytes) {
        QString html = QString(name);
        for (int i = 0; i + 1 < bytes.size(); i += 2) {
            const QString pair = bytes.mid(i, 2);
            const bool differs = expected.mid(i, 2) != read.mid(i, 2);
            html += differs ? "<b style=\"color:#c0392b\">" + pair + "</b>" : pair;
        }
        return html;
    };
    Verify_Detail_->setText(row("File&nbsp;", expected) + "<br>" + row("Chip&nbsp;", read));
}

} // namespace orvane::ui
