#pragma once
// frmMain: the program's main window. It owns every widget the logic reads and
// writes through the Presenter, turns toolbar buttons into sequencer modes and
// starts and ends the program.

#include "operations/chip.h"
#include "qtport/qt_events.h"
#include "state/app_state.h"
#include "state/form.h"
#include "state/presenter.h"
#include "ui/window_life.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPushButton;
class QTimer;
class QToolBar;

namespace orvane {
class Qt_Serial_Port;
} // namespace orvane

namespace orvane::production {
struct Job_File;
} // namespace orvane::production

namespace orvane::ui {

class Code_Window;
class Production_Window;
class Elided_Label;
class Help_Window;
class Modal_Asker;
class Recent_Menu;
class Result_Bar;
struct Action_Item;

// The caption of the main window.
QString Main_Caption();
// "Hex File(*.hex)|*.hex|Text File(*.txt)|*.txt" -> "Hex File(*.hex);;Text File(*.txt)".
QString Qt_File_Filter(const std::string& filter);

// The texts the window adds to what the logic shows.
inline const char* const Connect_Hint = "Choose the board's port in the COM menu.";
inline const char* const Stop_And_Close_Question = "An operation is running. Stop it and close?";

// The window's parts live in files of their own: the builders of its menus and
// toolbar (main_window_menus.cpp) and of its body (main_window_body.cpp), what
// the logic shows and reads through it (main_window_presenter.cpp), its closing
// (main_window_closing.cpp, over Window_Life) and the rest of its behaviour
// (main_window.cpp).
class Main_Window : public QMainWindow, public Qt_Event_Presenter<Presenter>, public Form {
    Q_OBJECT
  public:
    // Its modal windows (and those of the windows it opens) are shown
    // through `asker`.
    Main_Window(Qt_Serial_Port& port, std::string config_path, Modal_Asker& asker,
                QWidget* parent = nullptr);
    ~Main_Window() override;

    App& Application() { return *App_; }
    Qt_Event_Platform& Platform() { return Event_Platform(); }

    // The window's load event: start-up, once. A `file` named (on the command
    // line) is loaded instead of the last run's file.
    void Load(const std::string& file = {});
    // The file date refresh of tmrFile_Update.
    void Refresh_File_Date();
    Code_Window* Code_View() { return Code_Window_; }
    Help_Window* Help_View() { return Help_; }
    void Show_Help();
    void Show_About();
    // F1: how to use the program.
    void Show_Help_Text();
    // File > Production...: the production window; the main window is locked
    // while it is open.
    void Show_Production();
    Production_Window* Production_View() { return Production_.get(); }
    // The chip, file, ticked steps and lock bits as a production job; false
    // with why when they make none.
    bool Job_From_Window(production::Job_File& job, std::string& error);
    // Esc and the Stop item: the running operation ends after the current
    // exchange.
    void Request_Stop();
    // The end of a session (SIGTERM, SIGHUP): closes without asking; a running
    // operation is stopped first, and notices from then on go to standard
    // error instead of waiting for an OK nobody gives.
    void End_Session();
    // Every control that changes an operation's input is locked: start-up or
    // an operation runs.
    bool Locked() const;

    // Presenter
    void Set_Port_Status(const std::string& text) override;
    void Set_Activity_Status(const std::string& text) override;
    void Set_Progress_Max(int value) override;
    void Set_Progress_Value(int value) override;
    void Show_Message(const std::string& text) override;
    void Show_Alert(Alert_Kind kind) override;
    void Show_Notice(const std::string& text, const std::string& brief) override;
    void Show_Device_Info(const Device_Info_Texts& info) override;
    void Enable_Lock_Bit3(bool enabled) override;
    void Device_List_Add(const std::string& name) override;
    void Set_Device_Index(int index) override;
    bool Get_Com_Checked(int item);
    // Form
    int Get_Device_Index() override;
    std::string Get_Device_Text() override;
    std::string Get_File_Name() override;
    void Set_File_Name(const std::string& path) override;
    void Set_File_Date(const std::string& text) override;
    int Get_Box(Box box) override;
    void Set_Box(Box box, int value) override;
    bool Get_Auto_Reload() override;
    bool Get_Check_Signature() override;
    bool Get_Verify_After_Program() override;
    void Set_Auto_Reload(bool on) override;
    void Set_Com_Enabled(int item, bool enabled) override;
    void Set_Com_Checked(int item, bool checked) override;
    void Set_Scan_Enabled(bool enabled) override;
    std::string Ask_Open_File(const std::string& filter) override;
    std::string Ask_Save_File(const std::string& filter) override;
    bool Ask_Yes_No(const std::string& question) override;
    void Show_Code_Window() override;
    void Set_Busy(bool busy) override;
    void Verify_Result_Changed() override;
    void Compare_Result_Changed() override;
    void Buffer_Changed() override;

  signals:
    void Busy_Changed(bool busy);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A file dropped on the window is loaded as LOAD would: one file at a
    // time, and not while the window is locked.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // main_window_menus.cpp, main_window_body.cpp
    void Build_Menus();
    void Build_File_Menu();
    void Build_Action_Menu();
    void Build_Com_Menu();
    void Build_Option_Menu();
    void Build_Help_Menu();
    void Build_Toolbar();
    void Build_Body();
    QGridLayout* Build_File_Rows(QWidget* body);
    QGroupBox* Build_Device_Info(QWidget* body);
    // The ten boxes, made on the body; the frames take them over.
    void Build_Boxes(QWidget* body);
    void Move_Boxes(QGroupBox* frame, QBoxLayout* layout, std::initializer_list<Box> boxes);
    void Build_Auto_Frame(QWidget* body);
    void Build_Lock_Frame(QWidget* body);
    // AUTO PROGRAM, the progress bar and the verify detail.
    void Build_Run_Controls(QWidget* body);
    void Lay_Out_Body(QWidget* body, QGridLayout* file_rows, QGroupBox* info);
    void Build_Status_Bar();
    QCheckBox* Check_Box(Box box) const { return Boxes_[static_cast<std::size_t>(box)]; }
    QAction* Com_Item(int item) const { return Com_Items_[static_cast<std::size_t>(item - 1)]; }

    // main_window_closing.cpp
    void Exit_Program();
    // Closing or "E&xit" while an operation runs: asks whether to stop it.
    void Ask_Stop_And_End(bool exit);
    // A close or exit that waited for start-up or an operation.
    void Finish_Pending_End();

    // main_window.cpp
    void Run_Toolbar(const QString& key);
    void Run_Action_Item(const Action_Item& item);
    // A chip operation, READ LOCK or the automatic run: the last result goes
    // as it starts and its own is shown when it has ended.
    Chip_Outcome Run_Chip(const std::function<Chip_Outcome()>& run);
    // READ, then the sums of what the chip holds in the result's sentence.
    void Read_Checksum();
    // LOAD (the menu, the button, a recent file): a file that replaced the
    // buffer takes the last result with it; a cancelled one leaves it.
    void Load_File(const QString& path = {});
    void Refresh_Com_Tips();
    void Update_Locks();
    // While an operation runs, a control that greys out keeps the focus for
    // when it has ended, and the focus waits on the window's surface.
    void Keep_Focus(QWidget* had);
    void Give_Focus_Back();
    // The result of a chip operation or automatic run on the progress bar.
    void Show_Result(const Chip_Outcome& outcome);
    void Show_Result_Detail(const QString& words);
    void Clear_Result();
    // A board answers on a port now: a result that said there was none goes.
    void Connection_Changed();
    void Open_Recent(const QString& path);

    Qt_Serial_Port& Port_;
    Modal_Asker& Asker_;
    std::unique_ptr<App> App_;
    Window_Life Life_;
    bool Session_Ending_ = false;
    QString Pending_Open_;
    // How often the buffer was given a new image or an edit.
    int Buffer_Changes_ = 0;
    QPointer<QWidget> Focus_Kept_;
    QMessageBox* Question_ = nullptr;

    QToolBar* Toolbar_ = nullptr;
    QLineEdit* File_Name_ = nullptr;
    QLabel* File_Date_ = nullptr;
    Elided_Label* Buffer_Label_ = nullptr;
    Elided_Label* Result_Detail_ = nullptr;
    QComboBox* Device_List_ = nullptr;
    QLabel* Device_Type_ = nullptr;
    QLabel* Flash_Memory_ = nullptr;
    QLabel* Buffer_Size_ = nullptr;
    QLabel* Option_Adaptor_ = nullptr;
    QLabel* Device_Note_ = nullptr;
    std::array<QCheckBox*, Box_Count> Boxes_{};
    QPushButton* Auto_ = nullptr;
    QPushButton* Read_Lock_ = nullptr;
    std::unique_ptr<Result_Bar> Result_;
    QLabel* Port_Panel_ = nullptr;
    QLabel* Activity_Panel_ = nullptr;
    QLabel* Verify_Panel_ = nullptr;
    // A notice the logic says once (the board's replies come late), hidden
    // until there is one.
    Elided_Label* Notice_Panel_ = nullptr;
    QLabel* Verify_Detail_ = nullptr;
    QGroupBox* Auto_Frame_ = nullptr;
    QGroupBox* Lock_Frame_ = nullptr;
    QTimer* File_Update_ = nullptr;

    QMenu* Action_Menu_ = nullptr;
    // The Action menu's items that start an operation.
    std::vector<QAction*> Action_Items_;
    QMenu* Com_Menu_ = nullptr;
    QAction* Load_Item_ = nullptr;
    QAction* Save_Item_ = nullptr;
    QAction* View_Item_ = nullptr;
    QAction* Stop_Item_ = nullptr;
    QAction* Firmware_Item_ = nullptr;
    std::unique_ptr<Recent_Menu> Recent_;
    std::array<QAction*, 8> Com_Items_{};
    QAction* Scan_Item_ = nullptr;
    QAction* Auto_Reload_Item_ = nullptr;
    QAction* Check_Signature_Item_ = nullptr;
    QAction* Verify_After_Item_ = nullptr;

    Code_Window* Code_Window_ = nullptr;
    Help_Window* Help_ = nullptr;
    QAction* Production_Item_ = nullptr;
    std::unique_ptr<Production_Window> Production_;
    // The COM slot the main window closed for a production run, connected
    // again when the production window closes.
    int Port_Lent_ = 0;
    // The main window closes once the production window has (a close answered
    // Yes there).
    bool Close_After_Production_ = false;
    // Alerts go to the status bar only (the port given back after a run).
    // While the window takes back the port it lent to production, a notice
    // goes to the status bar (Held_Notice_) instead of a box nobody asked for.
    bool Quiet_Notices_ = false;
    QString Held_Notice_;
};

} // namespace orvane::ui
