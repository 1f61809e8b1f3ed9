// What the logic shows through the main window (Presenter) and what it reads
// of what a person set there (Form): each call on the widget it names.

#include "ui/main_window.h"

#include "operations/chip.h"
#include "ui/code_window.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/modal_asker.h"
#include "ui/recent_files.h"
#include "ui/result_bar.h"
#include "ui/verify_detail.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace orvane::ui {

// Carries the logic's calls to the widgets and hands back what a person has set, turning
// std::string into QString and back on the way. It needs the widgets and menu items to be built
// already, since most are used without a check; only the code window may still be missing. Where
// the logic fills the chip list or sets a box, the widget's signals are blocked, so that its own
// change does not come back as a person's choice. Set_Busy marks both ends of an operation: it
// updates the locks and the focus, and at the end lets a waiting close or exit go on.
QString Qt_File_Filter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // The parts go in pairs of name and patterns. "Hex|*.hex;*.ihx|All (*.*)|*.*" becomes "Hex
    // (*.hex *.ihx);;All (*.*)": the first name gets its patterns added with spaces for
    // semicolons, the second already shows them and stays as it is.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << (name.contains("(" + patterns + ")") ? name : name + " (" + patterns + ")");
    }
    // A last part without a partner is passed on unchanged, so a filter with no bar in it comes
    // through whole. An empty one is dropped, which makes an empty filter give an empty result.
    if (parts.size() % 2 == 1 && !parts.back().isEmpty()) out << parts.back();
    return out.join(";;");
}

// Presenter

void Main_Window::Set_Port_Status(const std::string& text) {
    Port_Panel_->setText(QString::fromStdString(text));
}

void Main_Window::Set_Activity_Status(const std::string& text) {
    Activity_Panel_->setText(QString::fromStdString(text));
}

void Main_Window::Set_Progress_Max(int value) {
    Result_->Set_Maximum(value);
}

void Main_Window::Set_Progress_Value(int value) {
    Result_->Set_Value(value);
}

namespace {

// A notice while the session ends, one line on standard error.
void Say_On_Stderr(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::fprintf(stderr, "orvane: %s\n", text.c_str());
}

} // namespace

void Main_Window::Show_Message(const std::string& text) {
    if (Session_Ending_) return Say_On_Stderr(text);
    if (Quiet_Notices_) {
        Held_Notice_ = QString::fromStdString(text).replace('\n', ' ');
        return;
    }
    Asker_.Run(*Make_Message_Box(this, QString::fromStdString(text)));
}

void Main_Window::Show_Alert(Alert_Kind kind) {
    if (Session_Ending_) return Say_On_Stderr(Alert_Text(kind));
    if (Quiet_Notices_) return;
    Alert_Dialog alert(this);
    alert.Set_Kind(static_cast<int>(kind));
    Centre_Over(alert, *this);
    Asker_.Run(alert);
}

void Main_Window::Show_Notice(const std::string& text, const std::string& brief) {
    if (Session_Ending_) return Say_On_Stderr(text);
    Notice_Panel_->Set_Full_Text(QString::fromStdString(brief.empty() ? text : brief));
    Notice_Panel_->setToolTip(QString::fromStdString(text));
    Notice_Panel_->setAccessibleName(QString::fromStdString(brief.empty() ? text : brief));
    Notice_Panel_->setAccessibleDescription(QString::fromStdString(text));
    Notice_Panel_->show();
}

void Main_Window::Show_Device_Info(const Device_Info_Texts& info) {
    Device_Type_->setText(QString::fromStdString(info.Type));
    Flash_Memory_->setText(QString::fromStdString(info.Flash));
    Buffer_Size_->setText(QString::fromStdString(info.Buffer_Range));
    Option_Adaptor_->setText(QString::fromStdString(info.Adapter));
    Device_Note_->setText(QString::fromStdString(info.Note));
    // Another chip: the code buffer window shows the buffer to its top.
    if (Code_Window_) Code_Window_->Follow_Buffer();
}

void Main_Window::Enable_Lock_Bit3(bool enabled) {
    Check_Box(Box::Lock_Bit3)->setEnabled(enabled);
}

void Main_Window::Device_List_Add(const std::string& name) {
    // The first entry added to an empty list becomes current by itself and would be announced as a
    // change.
    const QSignalBlocker quiet(Device_List_);
    Device_List_->addItem(QString::fromStdString(name));
    // Each addition leaves no chip chosen, so Set_Device_Index has to come after the list is
    // filled. Until then Get_Device_Index gives -1 and Get_Device_Text an empty string.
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

// The path remembered is the one in the file name field, so Set_File_Name has to be called before
// this, or the previous file would be remembered instead.
void Main_Window::Set_File_Date(const std::string& text) {
    File_Date_->setText(QString::fromStdString(text));
    // The date comes with every file read whole: it is a recent file now.
    Recent_->Remember(File_Name_->text(), Locked());
}

int Main_Window::Get_Box(Box box) {
    return Check_Box(box)->isChecked() ? 1 : 0;
}

void Main_Window::Set_Box(Box box, int value) {
    QCheckBox* check = Check_Box(box);
    const QSignalBlocker quiet(check);
    // Any value but 0 ticks the box, and Get_Box then answers 1: a 2 set here is read back as 1.
    check->setChecked(value != 0);
}

bool Main_Window::Get_Auto_Reload() {
    return Auto_Reload_Item_->isChecked();
}

bool Main_Window::Get_Check_Signature() {
    return Check_Signature_Item_->isChecked();
}

bool Main_Window::Get_Verify_After_Program() {
    return Verify_After_Item_->isChecked();
}

void Main_Window::Set_Auto_Reload(bool on) {
    Auto_Reload_Item_->setChecked(on);
}

void Main_Window::Set_Com_Enabled(int item, bool enabled) {
    if (item >= 1 && item <= 8) Com_Item(item)->setEnabled(enabled);
}

bool Main_Window::Get_Com_Checked(int item) {
    // The range is tested first, so 0 or 9 gives false without looking up an item. The two setters
    // ignore such numbers in the same way.
    return item >= 1 && item <= 8 && Com_Item(item)->isChecked();
}

void Main_Window::Set_Com_Checked(int item, bool checked) {
    // Sends no triggered signal, so marking a port here does not choose it again.
    if (item >= 1 && item <= 8) Com_Item(item)->setChecked(checked);
}

void Main_Window::Set_Scan_Enabled(bool enabled) {
    Scan_Item_->setEnabled(enabled);
}

std::string Main_Window::Ask_Open_File(const std::string& filter) {
    if (!Pending_Open_.isEmpty()) return Pending_Open_.toStdString();
    const QString qt_filter = Qt_File_Filter(filter);
    return Asker_.Ask_File(*this, false, "Open", File_Name_->text(), qt_filter).toStdString();
}

std::string Main_Window::Ask_Save_File(const std::string& filter) {
    const QString qt_filter = Qt_File_Filter(filter);
    const QString chosen = Asker_.Ask_File(*this, true, "Save", File_Name_->text(), qt_filter);
    // A name typed without an extension is saved as the file it is.
    return With_Extension(chosen, Filter_Extension(qt_filter.section(";;", 0, 0))).toStdString();
}

bool Main_Window::Ask_Yes_No(const std::string& question) {
    // Nobody answers while the session ends: No, the answer that keeps things.
    if (Session_Ending_) {
        Say_On_Stderr(question + " No.");
        return false;
    }
    const auto box = Make_Question(this, QString::fromStdString(question));
    return Is_Yes(*box, Asker_.Run(*box));
}

void Main_Window::Show_Code_Window() {
    if (!Code_Window_) {
        Code_Window_ = new Code_Window(*App_, Asker_, this);
        Code_Window_->Set_Locked(Locked());
        connect(Code_Window_, &Code_Window::Compare_Requested, this, [this] {
            Run_Chip([this] { return Run_Operation(*App_, Mode::Compare, Form_Job(*App_)); });
        });
    }
    Code_Window_->Open();
}

// The logic calls it once as an operation starts and once as it has ended.
// Whatever it is (a load, a save, the code buffer window, a port), the result
// of the last chip operation stays until the next one starts.
void Main_Window::Set_Busy(bool busy) {
    if (!busy) Result_->End();
    // Read before Update_Locks, since a widget that gets disabled loses the focus and it would be
    // too late to know which one had it.
    QWidget* had = focusWidget();
    Update_Locks();
    if (busy)
        Keep_Focus(had);
    else
        Give_Focus_Back();
    // Sent after the locks and the focus are settled, so listeners find the window in its new
    // state. A waiting close is only queued below, which lets the logic's call return before the
    // window goes.
    emit Busy_Changed(busy);
    // A close or exit that waited for the operation may be due now.
    if (!busy && Life_.Waiting()) QTimer::singleShot(0, this, &Main_Window::Finish_Pending_End);
}

// Where a verify failed is part of its result here, shown until the next chip
// operation starts or a load replaces the image (Clear_Result), whatever is
// done meanwhile; the code buffer window marks the bytes only while what the
// verify found still holds of the buffer and the chip.
void Main_Window::Verify_Result_Changed() {
    const Verify_Failure& fail = App_->State.Verify_Fail;
    if (fail.Address >= 0) {
        Show_Verify_Failure(fail, *Verify_Panel_, *Verify_Detail_);
        Activity_Panel_->setToolTip(Verify_Failure_Tip(fail));
    }
    if (Code_Window_) Code_Window_->Verify_Result_Changed();
}

void Main_Window::Compare_Result_Changed() {
    // Without a code window there is nothing to update, and the result is not kept here for one
    // opened later.
    if (Code_Window_) Code_Window_->Compare_Result_Changed();
}

} // namespace orvane::ui
