#pragma once
// A presenter that keeps every value it is shown in memory: the texts, the
// chip list, the file name, the boxes, the COM menu. Front ends without widgets
// (the command line, production) derive from it and add how texts are shown
// and how events run. Memory_Form reads the same values back as a window's
// widgets would, for the tests of the window's procedures.

#include "state/form.h"
#include "state/presenter.h"

#include <array>
#include <string>
#include <vector>

namespace orvane {

class Memory_Presenter : public Presenter {
  public:
    void Set_Port_Status(const std::string& text) override { Port_Status = text; }
    void Set_Activity_Status(const std::string& text) override { Activity_Status = text; }
    void Set_Progress_Max(int value) override { Progress_Max = value; }
    void Set_Progress_Value(int value) override { Progress_Value = value; }
    void Show_Device_Info(const Device_Info_Texts& info) override { Device_Info = info; }
    void Enable_Lock_Bit3(bool enabled) override { Lock_Bit3_Enabled = enabled; }

    void Device_List_Add(const std::string& name) override { Device_List.push_back(name); }
    void Set_Device_Index(int index) override { Device_Index = index; }
    void Set_File_Name(const std::string& path) override { File_Name = path; }
    void Set_File_Date(const std::string& text) override { File_Date = text; }
    void Set_Box(Box box, int value) override { Boxes[static_cast<std::size_t>(box)] = value; }
    void Set_Auto_Reload(bool on) override { Auto_Reload = on; }

    void Set_Com_Enabled(int item, bool enabled) override {
        if (In_Menu(item)) Com_Enabled[Slot(item)] = enabled;
    }
    void Set_Com_Checked(int item, bool checked) override {
        if (In_Menu(item)) Com_Checked[Slot(item)] = checked;
    }
    void Set_Scan_Enabled(bool enabled) override { Scan_Enabled = enabled; }
    void Show_Code_Window() override {}
    void Set_Busy(bool busy) override { Busy = busy; }

    // The values shown, public so that a front end or a test can read them.
    std::string Port_Status = "Disconnect";
    std::string Activity_Status;
    int Progress_Max = 0;
    int Progress_Value = 0;
    Device_Info_Texts Device_Info;
    bool Lock_Bit3_Enabled = true;
    std::vector<std::string> Device_List;
    int Device_Index = -1;
    std::string File_Name;
    std::string File_Date = "--/--/--";
    std::array<int, Box_Count> Boxes{};
    bool Auto_Reload = true;
    std::array<bool, 8> Com_Enabled{true, true, true, true, true, true, true, true};
    std::array<bool, 8> Com_Checked{};
    bool Scan_Enabled = true;
    bool Busy = false;

  protected:
    static bool In_Menu(int item) { return item >= 1 && item <= 8; }
    static std::size_t Slot(int item) { return static_cast<std::size_t>(item - 1); }
};

// The values of a Memory_Presenter read back as a window's widgets: a form.
class Memory_Form : public Memory_Presenter, public Form {
  public:
    int Get_Device_Index() override { return Device_Index; }
    std::string Get_Device_Text() override {
        if (Device_Index < 0 || Device_Index >= static_cast<int>(Device_List.size()))
            return Device_Text;
        return Device_List[static_cast<std::size_t>(Device_Index)];
    }
    std::string Get_File_Name() override { return File_Name; }
    int Get_Box(Box box) override { return Boxes[static_cast<std::size_t>(box)]; }
    bool Get_Auto_Reload() override { return Auto_Reload; }
    bool Get_Verify_After_Program() override { return Verify_After_Program; }
    std::string Ask_Open_File(const std::string&) override { return Open_Answer; }
    std::string Ask_Save_File(const std::string&) override { return Save_Answer; }
    bool Ask_Yes_No(const std::string& question) override {
        Questions.push_back(question);
        return Yes_Answer;
    }
    bool Get_Com_Checked(int item) const { return In_Menu(item) && Com_Checked[Slot(item)]; }
    bool Get_Com_Enabled(int item) const { return In_Menu(item) && Com_Enabled[Slot(item)]; }

    bool Verify_After_Program = false;
    std::string Device_Text; // what a typed-in list would show with no selection
    std::string Open_Answer; // what the file dialogs answer
    std::string Save_Answer;
    std::vector<std::string> Questions; // every question asked, in order
    bool Yes_Answer = false;            // how each is answered
};

} // namespace orvane
