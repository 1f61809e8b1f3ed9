// The builders of the main window's body and status bar: the file rows, the
// chip's information, the boxes in their frames, AUTO PROGRAM with its bar and
// the verify detail, each widget under the name the window always had.

#include "ui/main_window.h"

#include "operations/chip.h"
#include "operations/chip_select.h"
#include "state/lock_rules.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/result_bar.h"
#include "ui/toolbar_keys.h"
#include "ui/verify_detail.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace orvane::ui {

namespace {

// Builds the main window's central widget and its status bar, and connects the chip list, the lock
// boxes, READ LOCK and AUTO PROGRAM to the operations that work on *App_. Build_Body runs the
// builders in an order that matters: the check boxes are made first as children of the body, the
// two frames then take them over, and the layout comes last because it places what the earlier
// builders stored in members. Later code reaches the widgets through those members. Qt parents own
// the widgets made here with new, while Result_ is held by a unique_ptr.
struct Box_Widget {
    Box Which;
    const char* Name;
    const char* Caption;
};

// Build_Boxes files each check box under its Box value, so the order of these rows does not matter
// there. A Box without a row would leave its place in Boxes_ unfilled, and the code that looks it
// up through Check_Box would have no widget.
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

QLabel* Value_Label(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // An explicit minimum replaces the one a label takes from its text, so a long value cannot
    // force the window wider.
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
    // The note's grid row takes the spare height, so short text would float in the middle of the
    // box without the top alignment.
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setMargin(2);
    return note;
}

// A button's tip with the key of the menu item that does the same.
QString With_Key(const QString& tip, const QKeySequence& key) {
    return tip + " (" + key.toString(QKeySequence::NativeText) + ")";
}

QLabel* Framed_Panel(QLabel* panel, const char* name) {
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    return panel;
}

QLabel* Status_Panel(QStatusBar* bar, const char* name) {
    return Framed_Panel(new QLabel(bar), name);
}

} // namespace

void Main_Window::Build_Body() {
    auto* body = new QWidget(this);
    body->setObjectName("frmMain_Surface");
    // Framed boxes, as the window always had, whatever the style draws.
    body->setStyleSheet("QGroupBox { border: 1px solid palette(mid); border-radius: 3px;"
                        " margin-top: 7px; padding-top: 3px; }"
                        "QGroupBox::title { subcontrol-origin: margin; left: 7px;"
                        " padding: 0 3px; }");
    // The window takes ownership of the body here, and with it of everything parented below it.
    setCentralWidget(body);

    QGridLayout* file_rows = Build_File_Rows(body);
    QGroupBox* info = Build_Device_Info(body);
    // Has to come before the two frames, whose Move_Boxes call looks up boxes that must already
    // exist.
    Build_Boxes(body);
    Build_Auto_Frame(body);
    Build_Lock_Frame(body);
    Build_Run_Controls(body);
    // Comes after all the body's builders, since it reads Lock_Frame_, Auto_Frame_,
    // Verify_Detail_, Auto_, Result_ and Result_Detail_.
    Lay_Out_Body(body, file_rows, info);
    Build_Status_Bar();
}

QGridLayout* Main_Window::Build_File_Rows(QWidget* body) {
    File_Name_ = new QLineEdit(body);
    File_Name_->setObjectName("txtFile_Name");
    File_Date_ = new QLabel("--/--/--", body);
    File_Date_->setObjectName("lblFile_Date_Time");

    // Made without a parent: it belongs to nobody until Lay_Out_Body adds it to the body's layout,
    // so the returned pointer must not be dropped.
    auto* file_rows = new QGridLayout;
    file_rows->setHorizontalSpacing(6);
    file_rows->setVerticalSpacing(2);
    file_rows->addWidget(new QLabel("File Name", body), 0, 0);
    file_rows->addWidget(File_Name_, 0, 1);
    file_rows->addWidget(new QLabel("Last Update", body), 1, 0);
    file_rows->addWidget(File_Date_, 1, 1);
    // What the buffer holds: the file and its CRC-32, what was read from the
    // chip and when, an edit since.
    Buffer_Label_ = new Elided_Label(body, Qt::ElideMiddle);
    Buffer_Label_->setObjectName("lblBuffer");
    Buffer_Label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    file_rows->addWidget(new QLabel("Buffer", body), 2, 0);
    file_rows->addWidget(Buffer_Label_, 2, 1);
    // Called after the three widgets above are set, but before the chip list, the boxes and the
    // status panels are made, so nothing it touches may depend on those.
    Buffer_Changed();
    return file_rows;
}

QGroupBox* Main_Window::Build_Device_Info(QWidget* body) {
    auto* info = new QGroupBox("Device Information", body);
    info->setObjectName("fraDevice_Information");
    Device_List_ = new QComboBox(info);
    Device_List_->setObjectName("cmbDevice_List");
    Device_List_->setEditable(false);
    // The activated signal comes only from a person's choice, even of the same entry again.
    // Setting the index from code, as Set_Device_Index does, therefore never applies a chip
    // through this path.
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
    // Runs parallel to the captions: the index is the grid row in both. A further value needs an
    // entry in each array, a higher loop bound and a later row for the note, which now sits in row
    // 5 right after rows 0 to 4.
    QWidget* values[] = {Device_List_, Device_Type_, Flash_Memory_, Buffer_Size_, Option_Adaptor_};
    for (int row = 0; row < 5; ++row) {
        info_grid->addWidget(new QLabel(captions[row], info), row, 0);
        info_grid->addWidget(values[row], row, 1);
    }
    // One row high and two columns wide, so the note runs under both captions and values; the
    // stretch on row 5 gives it the spare height.
    info_grid->addWidget(Device_Note_, 5, 0, 1, 2);
    info_grid->setRowStretch(5, 1);
    info_grid->setColumnStretch(1, 1);
    return info;
}

void Main_Window::Build_Boxes(QWidget* body) {
    for (const auto& box : Box_Widgets) {
        auto* check = new QCheckBox(box.Caption, body);
        check->setObjectName(box.Name);
        Boxes_[static_cast<std::size_t>(box.Which)] = check;
    }
    // A person cannot tick or clear these two, but Set_Box still can, since a disabled box accepts
    // setChecked.
    Check_Box(Box::Detect_ID)->setEnabled(false);
    Check_Box(Box::Write_Config)->setEnabled(false);
    // The clicked signal is used rather than toggled because setChecked does not send it: when the
    // logic sets these boxes, Lock_Box_Clicked is not run again.
    for (Box box : {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3})
        connect(Check_Box(box), &QCheckBox::clicked, this,
                [this, box] { Lock_Box_Clicked(*App_, box); });
}

void Main_Window::Move_Boxes(QGroupBox* frame, QBoxLayout* layout,
                             std::initializer_list<Box> boxes) {
    for (Box box : boxes) {
        // The parent is set by hand because the layout passed in may not belong to a widget yet,
        // as in Build_Lock_Frame. Changing the parent also hides a widget, so doing this on a
        // window already on screen would need a show() afterwards.
        Check_Box(box)->setParent(frame);
        layout->addWidget(Check_Box(box));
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

// The three boxes, and READ LOCK, which reads the chip's bits into them.
void Main_Window::Build_Lock_Frame(QWidget* body) {
    Lock_Frame_ = new QGroupBox("Lock Bit", body);
    Lock_Frame_->setObjectName("fraLock_Bit");
    auto* layout = new QVBoxLayout(Lock_Frame_);
    layout->setContentsMargins(8, 0, 4, 2);
    layout->setSpacing(0);
    auto* boxes = new QHBoxLayout;
    Move_Boxes(Lock_Frame_, boxes, {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3});
    layout->addLayout(boxes);
    Read_Lock_ = new QPushButton("READ LOCK", Lock_Frame_);
    Read_Lock_->setObjectName("cmdRead_Lock");
    QFont small = Read_Lock_->font();
    // Scales the style's own size, so a 10 point font becomes 8.5 points. The height limit below
    // is measured from this smaller font.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    Read_Lock_->setFont(small);
    Read_Lock_->setMaximumHeight(QFontMetrics(small).height() + 6);
    Read_Lock_->setToolTip(With_Key("Read the chip's lock bits into the boxes",
                                    Action_Shortcut(Action_Run::Read_Lock)));
    // Form_Job is called inside the inner function, so the form is read when Run_Chip runs it and
    // not when the button is connected.
    connect(Read_Lock_, &QPushButton::clicked, this,
            [this] { Run_Chip([this] { return Run_Read_Lock(*App_, Form_Job(*App_)); }); });
    layout->addWidget(Read_Lock_, 0, Qt::AlignRight);
}

void Main_Window::Build_Run_Controls(QWidget* body) {
    Auto_ = new QPushButton("AUTO PROGRAM", body);
    Auto_->setObjectName("cmdAuto");
    QFont bold = Auto_->font();
    bold.setBold(true);
    Auto_->setFont(bold);
    Auto_->setMinimumHeight(30);
    Auto_->setToolTip(With_Key("Run the steps ticked under Auto Function, one after another",
                               Action_Shortcut(Action_Run::Automatic)));
    connect(Auto_, &QPushButton::clicked, this,
            [this] { Run_Chip([this] { return Run_Automatic(*App_, Form_Job(*App_)); }); });

    Result_ = std::make_unique<Result_Bar>(body);
    // The result in a sentence: what was written, where and why it failed.
    Result_Detail_ = new Elided_Label(body, Qt::ElideRight);
    Result_Detail_->setObjectName("lblResult_Detail");
    Result_Detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Where the last verify failed: the group as the file has it and as the
    // chip answered it.
    Verify_Detail_ = Make_Verify_Detail(body, Auto_->font());
}

void Main_Window::Lay_Out_Body(QWidget* body, QGridLayout* file_rows, QGroupBox* info) {
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    // The information frame takes the column's spare height, and the lock frame below keeps its
    // own.
    left->addWidget(info, 1);
    left->addWidget(Lock_Frame_);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(Auto_Frame_);
    // This stretch pushes the verify detail, the button and the bar to the bottom, with the step
    // boxes staying at the top.
    right->addStretch(1);
    right->addWidget(Verify_Detail_);
    right->addWidget(Auto_);
    right->addWidget(Result_->Widget());
    auto* columns = new QHBoxLayout;
    columns->setSpacing(6);
    // The columns share the width 3 to 2: of 500 free pixels the left gets about 300 and the right
    // 200, unless a minimum size demands more.
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(3);
    layout->addLayout(file_rows);
    layout->addLayout(columns, 1);
    layout->addWidget(Result_Detail_);
}

void Main_Window::Build_Status_Bar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    Port_Panel_ = Status_Panel(bar, "StatusBar1_Panel1");
    Port_Panel_->setText("Disconnect");
    Port_Panel_->setMinimumWidth(Twips(1800));
    // A status text longer than the panel (a port scan's findings, a fault)
    // ends in "…" with the whole text in its tip; it never widens the window.
    Activity_Panel_ = Framed_Panel(new Elided_Label(bar, Qt::ElideRight), "StatusBar1_Panel2");
    Verify_Panel_ = Status_Panel(bar, "StatusBar1_Panel3");
    Verify_Panel_->hide();
    Notice_Panel_ = new Elided_Label(bar, Qt::ElideRight);
    Framed_Panel(Notice_Panel_, "StatusBar1_Notice");
    Notice_Panel_->hide();
    bar->addWidget(Port_Panel_);
    bar->addWidget(Activity_Panel_, 1);
    bar->addWidget(Notice_Panel_, 1);
    bar->addWidget(Verify_Panel_);
    setStatusBar(bar);
}

} // namespace orvane::ui
