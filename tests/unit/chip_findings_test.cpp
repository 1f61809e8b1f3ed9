// What a verify and a compare found between the code buffer and the chip, kept
// only while both are as they were; and the reload of a run that programs,
// which asks before it loses edits the file does not have.
#include "base/intel_hex.h"
#include "operations/chip.h"
#include "operations/code_edit.h"
#include "operations/image_file.h"
#include "operations/port_select.h"
#include "support/temp_files.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace orvane;
using orvane::testing::Run_Auto;
using orvane::testing::Run_Lock_Read;
using orvane::testing::Run_Mode;
using orvane::testing::Temp_Folder;
using orvane::testing::Test_Rig;

namespace {

using Lines = std::vector<std::string>;

// An AT89S2051 on a scripted board whose flash takes what is written and
// answers what it holds; a 64-byte file loaded from a folder of the test's.
struct Findings_Rig : Test_Rig {
    Findings_Rig() {
        Ready("AT89S2051");
        Active_Com_Menu(Application, 1);
        Port.Responder = [this](const std::string& cmd) { return Answer(cmd); };
        Flash.assign(2 * 0x800, 'F');
        for (int a = 0; a < 64; ++a)
            File_Cells[a].Set(Byte(a));
        File = Folder.File("blink.hex");
        orvane::testing::Write_Text(File, Format_Intel_Hex(File_Cells, 63));
        Ui.Auto_Reload = false;
        EXPECT_TRUE(Load_Hex_File(Application, File));
    }
    // What the file has at `address` ("A6" at 0x13).
    static std::string Byte(int address) {
        static const char* const digits = "0123456789ABCDEF";
        const int value = (address * 7 + 0x21) & 0xFF;
        return {digits[value >> 4], digits[value & 15]};
    }
    std::vector<std::string> Answer(const std::string& cmd) {
        if (cmd == "160000") Offset = 0;
        if (cmd == "90") return {"KOV-ISP V2\r"};
        if (cmd == "23") return {"1E23FF\r"};
        if (cmd == "24") return {"FF\r"};
        if (cmd == "10") Flash.assign(Flash.size(), 'F');
        if (cmd == "22" || cmd.rfind("11", 0) == 0) {
            const std::size_t at = std::min(Offset, Flash.size() - 16);
            Offset += 16;
            if (cmd == "22") return {Flash.substr(at, 16) + "\r"};
            Flash.replace(at, 16, cmd.substr(2));
        }
        return {"Ok\r"};
    }
    // The chip as programmed from the file, but for one bad byte at 0x13;
    // then a verify and a compare that both find it.
    void Find_The_Bad_Byte() {
        ASSERT_EQ(Run_Mode(Application, Mode::Program), Op_Result::Ok);
        Flash.replace(2 * 0x13, 2, "00");
        ASSERT_EQ(Run_Mode(Application, Mode::Verify), Op_Result::Failed);
        ASSERT_EQ(Run_Mode(Application, Mode::Compare), Op_Result::Failed);
        ASSERT_EQ(State().Verify_Fail.Address, 0x13);
        ASSERT_EQ(State().Compared.Bytes.size(), 1u);
    }
    bool Verify_Kept() { return State().Verify_Fail.Address == 0x13; }
    bool Compare_Kept() {
        return State().Compared.Last >= 0 && State().Compared.Bytes.size() == 1 &&
               State().Compared.Bytes[0].Address == 0x13;
    }
    std::string Flash_At(int address) {
        return Flash.substr(static_cast<std::size_t>(2 * address), 2);
    }

    Temp_Folder Folder;
    Cell_Buffer File_Cells;
    std::string File;
    std::string Flash;
    std::size_t Offset = 0;
};

// One rule everywhere: what was found holds of the buffer and the chip it was
// found on, and goes as soon as either changes; whatever changes neither
// leaves it.
TEST(Chip_Findings, GoWhenTheBufferOrTheChipChangesAndStayOtherwise) {
    struct Case {
        const char* What;
        std::function<void(Findings_Rig&)> Do;
        bool Kept;
    };
    const Case cases[] = {
        {"BLANK", [](Findings_Rig& r) { Run_Mode(r.Application, Mode::Blank); }, true},
        {"DETECT ID", [](Findings_Rig& r) { Run_Mode(r.Application, Mode::Detect_ID); }, true},
        {"READ LOCK", [](Findings_Rig& r) { Run_Lock_Read(r.Application); }, true},
        {"a cancelled load",
         [](Findings_Rig& r) {
             r.Ui.Open_Answer.clear();
             Run_Mode(r.Application, Mode::Load);
         },
         true},
        {"a load that failed",
         [](Findings_Rig& r) { Load_Hex_File(r.Application, r.Folder.File("missing.hex")); }, true},
        {"a save",
         [](Findings_Rig& r) {
             r.Ui.Save_Answer = r.Folder.File("saved.hex");
             Run_Mode(r.Application, Mode::Save);
         },
         true},
        {"the byte typed again in the other case",
         [](Findings_Rig& r) { Edit_Code_Cell(r.Application, 0x13, "a6"); }, true},
        {"the port chosen again (already open)",
         [](Findings_Rig& r) { Choose_Com_Item(r.Application, 1); }, true},
        {"a load", [](Findings_Rig& r) { Load_Hex_File(r.Application, r.File); }, false},
        {"READ", [](Findings_Rig& r) { Run_Mode(r.Application, Mode::Read); }, false},
        {"ERASE", [](Findings_Rig& r) { Run_Mode(r.Application, Mode::Erase); }, false},
        {"PROG", [](Findings_Rig& r) { Run_Mode(r.Application, Mode::Program); }, false},
        {"LOCK",
         [](Findings_Rig& r) {
             Set_Box(r.Application, Box::Lock_Bit1, 1);
             Run_Mode(r.Application, Mode::Lock);
         },
         false},
        {"AUTO PROGRAM erasing",
         [](Findings_Rig& r) {
             Set_Box(r.Application, Box::Erase_Chip, 1);
             Run_Auto(r.Application);
         },
         false},
        {"an edit of the marked byte",
         [](Findings_Rig& r) { Edit_Code_Cell(r.Application, 0x13, "00"); }, false},
        {"an edit of another byte",
         [](Findings_Rig& r) { Edit_Code_Cell(r.Application, 0x700, "00"); }, false},
        {"another port", [](Findings_Rig& r) { Choose_Com_Item(r.Application, 2); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Findings_Rig rig;
        rig.Find_The_Bad_Byte();
        ASSERT_EQ(rig.Flash_At(0x13), "00");
        c.Do(rig);
        EXPECT_EQ(rig.Verify_Kept(), c.Kept);
        EXPECT_EQ(rig.Compare_Kept(), c.Kept);
        if (!c.Kept) {
            EXPECT_EQ(rig.State().Verify_Fail.Address, -1);
            EXPECT_TRUE(rig.State().Verify_Fail.Mismatches.empty());
            EXPECT_EQ(rig.State().Compared.Last, -1);
            EXPECT_TRUE(rig.State().Compared.Ranges.empty());
        }
    }
}

// PROG and AUTO PROGRAM with the auto reload on, over a buffer edited since
// the file was loaded: asked first, No by default; No does nothing at all
// and says so, the edits kept; Yes reads the file again and programs it.
TEST(Reload_Before_Program, AsksBeforeItLosesEditsTheFileDoesNotHave) {
    const std::string question =
        "The code buffer has edits that blink.hex does not have: reload the file and lose them?";
    for (bool automatic : {false, true}) {
        for (bool yes : {false, true}) {
            SCOPED_TRACE(std::string(automatic ? "AUTO PROGRAM" : "PROG") +
                         (yes ? ", Yes" : ", No"));
            Findings_Rig rig;
            ASSERT_TRUE(Edit_Code_Cell(rig.Application, 0x10, "A5"));
            rig.Ui.Auto_Reload = true;
            rig.Ui.Yes_Answer = yes;
            Set_Box(rig.Application, Box::Erase_Chip, 1);
            Set_Box(rig.Application, Box::Program_Code, 1);
            const Chip_Job job = Form_Job(rig.Application);
            const Chip_Outcome outcome = automatic
                                             ? Run_Automatic(rig.Application, job)
                                             : Run_Operation(rig.Application, Mode::Program, job);
            EXPECT_EQ(rig.Ui.Questions, Lines{question});
            if (!yes) {
                EXPECT_TRUE(rig.Port.Written.empty()) << ::testing::PrintToString(rig.Port.Written);
                EXPECT_EQ(Verdict_Of(outcome), Verdict::Did_Nothing);
                EXPECT_EQ(outcome.Why, Fail_Reason::Edits_Kept);
                EXPECT_STREQ(Did_Nothing_Text(outcome), "Edits kept");
                EXPECT_EQ(rig.Ui.Activity_Status,
                          "Nothing written: the code buffer keeps its edits.");
                EXPECT_EQ(rig.State().Code_Buffer[0x10].Text(), "A5");
                EXPECT_TRUE(rig.State().Buffer.Edited);
                EXPECT_EQ(rig.Flash_At(0x10), "FF");
            } else {
                EXPECT_TRUE(outcome.Done());
                EXPECT_EQ(rig.State().Code_Buffer[0x10].Text(), Findings_Rig::Byte(0x10));
                EXPECT_FALSE(rig.State().Buffer.Edited);
                EXPECT_EQ(rig.Flash_At(0x10), Findings_Rig::Byte(0x10));
            }
        }
    }
}

// Nothing is asked where nothing would be lost: a buffer not edited (the file
// changed on disk is read again, as the auto reload is for), edits the file
// has too (saved to it since), or the auto reload off; and with nobody to
// ask (no window), the edits are kept.
TEST(Reload_Before_Program, AsksOnlyWhenEditsWouldBeLost) {
    struct Case {
        const char* What;
        std::function<void(Findings_Rig&)> Before;
        bool Reload;
        const char* Programmed_At_10; // what the chip gets at 0x10
    };
    const Case cases[] = {
        {"not edited, the file changed since",
         [](Findings_Rig& r) {
             r.File_Cells[0x10].Set("C3");
             orvane::testing::Write_Text(r.File, Format_Intel_Hex(r.File_Cells, 63));
         },
         true, "C3"},
        {"edited and saved to the file",
         [](Findings_Rig& r) {
             Edit_Code_Cell(r.Application, 0x10, "A5");
             r.Ui.Save_Answer = r.File;
             Run_Mode(r.Application, Mode::Save);
         },
         true, "A5"},
        {"edited to what the file has",
         [](Findings_Rig& r) { Edit_Code_Cell(r.Application, 0x10, Findings_Rig::Byte(0x10)); },
         true, nullptr},
        {"edited, the auto reload off",
         [](Findings_Rig& r) { Edit_Code_Cell(r.Application, 0x10, "A5"); }, false, "A5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Findings_Rig rig;
        c.Before(rig);
        rig.Ui.Auto_Reload = c.Reload;
        rig.Ui.Yes_Answer = false;
        EXPECT_EQ(Run_Mode(rig.Application, Mode::Program), Op_Result::Ok);
        EXPECT_TRUE(rig.Ui.Questions.empty()) << rig.Ui.Questions[0];
        EXPECT_EQ(rig.Flash_At(0x10),
                  c.Programmed_At_10 ? c.Programmed_At_10 : Findings_Rig::Byte(0x10));
    }

    // No form to ask through: the answer is No.
    Findings_Rig rig;
    Edit_Code_Cell(rig.Application, 0x10, "A5");
    rig.Application.Inputs = nullptr;
    EXPECT_EQ(Reload_Before_Program(rig.Application, rig.File), Fail_Reason::Edits_Kept);
    EXPECT_EQ(rig.State().Code_Buffer[0x10].Text(), "A5");
    EXPECT_TRUE(rig.Ui.Questions.empty());
}

} // namespace
