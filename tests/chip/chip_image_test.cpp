// A real program image end to end on every offered chip: erase, program,
// verify, read back and save, the saved file compared with the original bytes
// by srec_cat.

#include "chip_rig.h"

#include "base/catalogue.h"
#include "base/intel_hex.h"
#include "operations/chip_select.h"
#include "operations/image_file.h"
#include "session/session.h"
#include "state/lock_rules.h"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

std::string Hex_Of(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The fixture's bytes over the whole chip, FF where the file has none.
std::string Fixture_Image(int top) {
    std::string bytes, error;
    EXPECT_TRUE(Srec_Binary("-disable-sequence-warnings " + Quoted(Fixture_Hex()) +
                                " -intel -fill 0xFF 0 " + Hex_Of(top + 1) + " -o - -binary",
                            bytes, error))
        << error;
    return bytes;
}

class Image_On_Chip : public ::testing::TestWithParam<std::string_view> {};

TEST_P(Image_On_Chip, ProgramVerifyReadBackAndSaveGiveTheFileBack) {
    const std::string chip(GetParam());
    Sim_Rig rig(chip);
    ASSERT_TRUE(rig.Ready()) << rig.Problem();
    Temp_Dir dir;
    App& app = rig.Application();
    const int top = rig.State().Device_Top;
    const int page = rig.State().Page_Size;

    ASSERT_TRUE(Load_Hex_File(app, Fixture_Hex()));
    const int code_end = rig.State().Code_End;
    ASSERT_GT(code_end, 0);
    ASSERT_LT(code_end, top);

    EXPECT_EQ(rig.Run(Mode::Erase), Op_Result::Ok);
    rig.Take_Commands();
    EXPECT_EQ(rig.Run(Mode::Program), Op_Result::Ok);
    // Page-written chips get one page more, so the last page is written whole.
    const int programmed_end = page > 0 ? code_end + page : code_end;
    EXPECT_EQ(rig.State().Code_End, programmed_end);
    const Traffic program = rig.Take_Commands();
    const auto writes = std::count_if(program.begin(), program.end(), [](const std::string& c) {
        return c.size() == 18 && c.compare(0, 2, "11") == 0;
    });
    EXPECT_EQ(writes, programmed_end / 8 + 1);
    ASSERT_GE(program.size(), 4u);
    EXPECT_EQ(program[2], "160000");
    EXPECT_EQ(program[3].substr(0, 10), "11" + std::string(rig.State().Code_Buffer[0].Text()) +
                                            std::string(rig.State().Code_Buffer[1].Text()) +
                                            std::string(rig.State().Code_Buffer[2].Text()) +
                                            std::string(rig.State().Code_Buffer[3].Text()));

    EXPECT_EQ(rig.Run(Mode::Verify), Op_Result::Ok);
    EXPECT_EQ(rig.State().Verify_Fail.Address, -1);

    // Forget the image, then read it back from the chip and save it.
    rig.State().Code_Buffer.Fill("00");
    EXPECT_EQ(rig.Run(Mode::Read), Op_Result::Ok);
    const std::string saved = dir.File("read-back.hex");
    rig.Ui().Save_Answer = saved;
    EXPECT_EQ(rig.Run(Mode::Save), Op_Result::Ok);
    EXPECT_EQ(rig.Ui().Activity_Status, "Save file complete");
    EXPECT_TRUE(rig.Ui().Messages.empty()) << rig.Ui().Messages.front();

    std::string read_back, error;
    ASSERT_TRUE(Srec_Binary(Quoted(saved) + " -intel -o - -binary", read_back, error)) << error;
    const std::string original = Fixture_Image(top);
    ASSERT_EQ(original.size(), static_cast<std::size_t>(top + 1));
    ASSERT_EQ(read_back.size(), original.size());
    EXPECT_TRUE(read_back == original) << "the saved file differs from the fixture";
}

INSTANTIATE_TEST_SUITE_P(Offered, Image_On_Chip, ::testing::ValuesIn(Offered_Chips),
                         [](const auto& info) { return std::string(info.param); });

TEST(Image_On_Chip_Without_Erase, VerifyFailsAtTheFirstByteTheOldDataSpoils) {
    Sim_Rig rig("AT89S52");
    ASSERT_TRUE(rig.Ready()) << rig.Problem();
    App& app = rig.Application();
    ASSERT_TRUE(Load_Hex_File(app, Fixture_Hex()));

    // The first byte from 0x40 on that has bits set: the old data holds 00 there.
    int spoiled = -1;
    for (int a = 0x40; a <= rig.State().Code_End && spoiled < 0; ++a)
        if (rig.State().Code_Buffer[a].Text() != "00") spoiled = a;
    ASSERT_GE(spoiled, 0);
    const std::string wanted(rig.State().Code_Buffer[spoiled].Text());

    // The changed buffer, not the file read again.
    rig.Ui().Auto_Reload = false;
    rig.State().Code_Buffer[spoiled].Set("00");
    ASSERT_EQ(rig.Run(Mode::Program), Op_Result::Ok); // the chip now holds other data
    rig.Ui().Auto_Reload = true;
    ASSERT_TRUE(Load_Hex_File(app, Fixture_Hex()));
    EXPECT_EQ(rig.Run(Mode::Program), Op_Result::Ok); // flash bits are only ever cleared
    rig.Take_Commands();

    EXPECT_EQ(rig.Run(Mode::Verify), Op_Result::Failed);
    EXPECT_EQ(rig.Ui().Activity_Status, "Verify Fail!!!.");
    const Verify_Failure& fail = rig.State().Verify_Fail;
    EXPECT_EQ(fail.Address, spoiled);
    EXPECT_EQ(fail.Group_Address, spoiled / 8 * 8);
    EXPECT_EQ(fail.Mismatches, std::vector<std::int32_t>{spoiled});
    const auto at = static_cast<std::size_t>(2 * (spoiled % 8));
    EXPECT_EQ(fail.Expected.substr(at, 2), wanted);
    EXPECT_EQ(fail.Read.substr(at, 2), "00");
    // The verify stopped at the spoiled group and sent no "07".
    const Traffic verify = rig.Take_Commands();
    EXPECT_EQ(Fold(verify), (Traffic{"010121000000", "03", "160000",
                                     "22 x" + std::to_string(spoiled / 8 + 1), "04"}));
}

} // namespace
} // namespace orvane::testing
