#pragma once
// What a person has set in the window: the chosen chip, the boxes, the file
// name and the auto reload; and the file dialogs and questions through which
// a person answers. The window's own procedures (the settings file, the
// lock-bit rules, LOAD and SAVE) read it, and the window makes each
// operation's job from it; an operation itself reads none of it, and only
// asks (a file to save, whether to drop edits). A front end without a window
// has none, and nobody is asked.

#include "base/boxes.h"

#include <string>

namespace orvane {

class Form {
  public:
    virtual ~Form() = default;

    virtual int Get_Device_Index() = 0; // -1 when nothing is selected
    virtual std::string Get_Device_Text() = 0;
    virtual std::string Get_File_Name() = 0;
    // The raw value of a check box, 0 or 1.
    virtual int Get_Box(Box box) = 0;
    virtual bool Get_Auto_Reload() = 0;
    // The Option menu's checks: read the chip's signature before the chip is
    // read, checked, erased, written or locked; verify after a program that
    // passed.
    virtual bool Get_Check_Signature() { return false; }
    virtual bool Get_Verify_After_Program() { return false; }

    // File dialogs: the chosen path, or an empty text when cancelled. The
    // filter is "Hex File(*.hex)|*.hex|Text File(*.txt)|*.txt".
    virtual std::string Ask_Open_File(const std::string& filter) = 0;
    virtual std::string Ask_Save_File(const std::string& filter) = 0;
    // A question a person answers Yes or No, No the default; No where nobody
    // can be asked.
    virtual bool Ask_Yes_No(const std::string& question) {
        (void)question;
        return false;
    }
};

} // namespace orvane
