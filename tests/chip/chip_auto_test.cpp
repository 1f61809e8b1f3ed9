// Lock bits held by the simulated chip, and the automatic run, over the
// pseudo-terminal.

#include "chip_rig.h"

#include "base/intel_hex.h"
#include "operations/chip_select.h"
#include "operations/image_file.h"
#include "session/session.h"
#include "state/lock_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane::testing {
namespace {

// Drives lock, erase, program and verify runs against a simulated AT89S52 and checks both the
// commands the board received and what the user is shown. Every test gets its own rig, so chip
// contents and lock bits never pass from one test to another; inside a test they persist, and
// later steps build on them. Take_Commands hands over the traffic since its last call, so some
// calls are there only to discard the commands of the setup.
constexpr const char* S52 = "010121000000";

TEST(Lock_On_Chip, LockedChipRefusesWritesUntilErased) {
    Sim_Rig rig("AT89S52");
    ASSERT_TRUE(rig.Ready()) << rig.Problem();
    App& app = rig.Application();
    Set_Box(app, Box::Lock_Bit1, 1);
    ASSERT_EQ(rig.Run(Mode::Lock), Op_Result::Ok);
    EXPECT_EQ(rig.Take_Commands(), (Traffic{S52, "03", "1401", "24", "07", "04"}));

    // The read-back finds Lock Bit1 from all boxes clear.
    for (Box box : {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3})
        rig.Ui().Set_Box(box, 0);
    EXPECT_EQ(Run_Lock_Read(app), Op_Result::Ok);
    EXPECT_EQ(rig.Ui().Get_Box(Box::Lock_Bit1), 1);
    EXPECT_EQ(rig.Ui().Get_Box(Box::Lock_Bit2), 0);

    // The board answers the first write "Locked": programming fails at once.
    ASSERT_TRUE(Load_Hex_File(app, Fixture_Hex()));
    // Drops the commands of the lock read, so that the comparison below holds the programming
    // alone.
    rig.Take_Commands();
    EXPECT_EQ(rig.Run(Mode::Program), Op_Result::Failed);
    EXPECT_EQ(rig.Ui().Activity_Status, "Program Chip Fail!!!");
    // A single 11 and no "07": the run gives up at the first refused write but still closes with
    // "04".
    EXPECT_EQ(Fold(rig.Take_Commands()), (Traffic{S52, "03", "160000", "11*", "04"}));
    // The last reply answers "04", so the refusal is the one before it. The size check keeps
    // size() - 2 from wrapping round on a short list.
    EXPECT_EQ(rig.Sim.Replies().size() >= 2 ? rig.Sim.Replies()[rig.Sim.Replies().size() - 2] : "",
              "Locked");

    // An erase clears the lock bits, and the image goes in.
    EXPECT_EQ(rig.Run(Mode::Erase), Op_Result::Ok);
    EXPECT_EQ(Run_Lock_Read(app), Op_Result::Ok);
    EXPECT_EQ(rig.Ui().Get_Box(Box::Lock_Bit1), 0);
    EXPECT_EQ(rig.Run(Mode::Program), Op_Result::Ok);
    EXPECT_EQ(rig.Run(Mode::Verify), Op_Result::Ok);
}

class Auto_Run : public ::testing::Test {
  protected:
    // A failed assertion here skips the test body, so no test goes on without a board and a loaded
    // image.
    void SetUp() override {
        ASSERT_TRUE(rig.Ready()) << rig.Problem();
        // The run works on a copy of the fixture that the test may change.
        Write_File(file, Read_File(Fixture_Hex()));
        ASSERT_TRUE(Load_Hex_File(rig.Application(), file));
        rig.Ui().Set_Auto_Reload(true);
    }
    // Sets the boxes directly, without the lock-bit rules that Set_Box on the application applies.
    void Tick(std::initializer_list<Box> boxes) {
        for (Box box : boxes)
            rig.Ui().Set_Box(box, 1);
    }
    Op_Result Run() { return Run_Auto(rig.Application()); }

    Sim_Rig rig{"AT89S52"};
    Temp_Dir dir;
    // Initialised from dir, so it has to stay declared after it.
    std::string file = dir.File("image.hex");
};

TEST_F(Auto_Run, RunsEveryTickedStepInOrderAndProgramsTheReloadedFile) {
    // The file changed on disk after it was loaded: the run programs the new one.
    Write_File(file, ":0200000055AAFF\r\n:00000001FF\r\n");
    Tick({Box::Detect_ID, Box::Erase_Chip, Box::Blank_Check, Box::Program_Code, Box::Verify_Code,
          Box::Lock_Bit, Box::Lock_Bit1});

    EXPECT_EQ(Run(), Op_Result::Ok);
    const Traffic commands = rig.Take_Commands();
    // Each step opens and closes its own exchange. The blank check covers the whole chip (8192 / 8
    // = 1024 groups), while the two bytes of the new file fit one group, hence one 11 and one 22.
    // Locking comes last because a locked chip refuses writes.
    EXPECT_EQ(Fold(commands), (Traffic{S52, "03", "23",     "07",       "04",       //
                                       S52, "03", "10",     "07",       "04",       //
                                       S52, "03", "160000", "28 x1024", "07", "04", //
                                       S52, "03", "160000", "11*",      "07", "04", //
                                       S52, "03", "160000", "22",       "07", "04", //
                                       S52, "03", "1401",   "24",       "07", "04"}));
    // Fold hides the written data behind "11*", so the raw commands are searched: 55 AA from the
    // file, then six FF to fill the group of eight.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "1155AAFFFFFFFFFFFF"), commands.end());
    EXPECT_EQ(rig.Ui().Activity_Status, "Lock bit Complete.");
    EXPECT_EQ(rig.State().Code_Buffer[0].Text(), "55");
    EXPECT_TRUE(rig.Ui().Messages.empty()) << rig.Ui().Messages.front();
    EXPECT_FALSE(rig.State().Busy);
}

TEST_F(Auto_Run, StopsAtAFailedBlankCheckOnAChipThatHoldsData) {
    ASSERT_EQ(rig.Run(Mode::Program), Op_Result::Ok);
    rig.Take_Commands();
    Tick({Box::Blank_Check, Box::Program_Code, Box::Verify_Code});

    EXPECT_EQ(Run(), Op_Result::Failed);
    // The first group already holds data, so one 28 settles it; neither programming nor verifying
    // opens an exchange afterwards.
    EXPECT_EQ(rig.Take_Commands(), (Traffic{S52, "03", "160000", "28", "04"}));
    EXPECT_EQ(rig.Ui().Activity_Status, "Not Blank Chip!!!.");
}

TEST_F(Auto_Run, AFailedReloadStopsTheRunBeforeTheChipIsTouched) {
    Write_File(file, ":10000000GARBAGE\r\n");
    Tick({Box::Erase_Chip, Box::Program_Code, Box::Verify_Code});

    EXPECT_EQ(Run(), Op_Result::Failed);
    EXPECT_TRUE(rig.Take_Commands().empty()); // not even the erase
    ASSERT_EQ(rig.Ui().Messages.size(), 1u);
    // Only the start of the message is fixed; rfind from position 0 matches nowhere else.
    EXPECT_EQ(rig.Ui().Messages[0].rfind("Error to open file.", 0), 0u) << rig.Ui().Messages[0];
    EXPECT_FALSE(rig.State().Busy);
}

} // namespace
} // namespace orvane::testing
