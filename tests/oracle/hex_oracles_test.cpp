// The HEX files this program writes are read by other tools into the same
// bytes, and the files other tools write load into the cells they describe.

#include "base/atomic_file.h"
#include "base/hex_text.h"
#include "base/intel_hex.h"
#include "base/serial_port.h"
#include "operations/image_file.h"
#include "state/app_state.h"
#include "state/memory_presenter.h"
#include "support/temp_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// The tool paths are fixed at build time. An empty Srec_Cat or Sdcc means the tool was not found,
// and the tests that need it skip.
const std::string Srec_Cat = ORVANE_SREC_CAT;
const std::string Sdcc = ORVANE_SDCC;
const std::string Python = ORVANE_PYTHON;
const std::string Fixture = std::string(ORVANE_TEST_DATA) + "/fixture/blink.hex";

using orvane::testing::Temp_Folder;

// Single quotes keep spaces and shell characters in a path literal. The text must hold no single
// quote itself, since that would end the quoting early.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Runs a shell command; its error output goes to `log` so that a failure can show it.
bool Run_Shell(const std::string& command, const std::string& log) {
    // The redirection comes after the whole command, and each run overwrites the log. Only an exit
    // status of 0 counts as success, so a command the shell cannot find also gives false.
    return std::system((command + " 2>" + Quote(log)).c_str()) == 0;
}

// The result of the read is ignored because the text only fills in a failure message; a log that
// cannot be read adds no failure of its own.
std::string Log_Of(const std::string& log) {
    std::string text;
    Read_Whole_File(log, text);
    return text;
}

// EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
// void. After a failed read the caller still goes on with whatever text there is.
std::string Read(const std::string& path) {
    std::string text;
    EXPECT_TRUE(Read_Whole_File(path, text)) << path;
    return text;
}

bool Python_Has_Intelhex() {
    // The existence check comes first, so an empty or stale path never reaches the shell. The
    // import then shows that this very interpreter has the module.
    return fs::exists(Python) &&
           std::system((Python + " -c 'import intelhex' 2>/dev/null").c_str()) == 0;
}

// A macro and not a function: GTEST_SKIP returns from the function it stands in, so in a helper it
// would leave only the helper and the test would run on.
#define NEED_SREC_CAT()                                                                            \
    if (Srec_Cat.empty()) GTEST_SKIP() << "srec_cat (package srecord) is not installed"

// A front end that only keeps what it is told.
struct Quiet_Presenter : Memory_Presenter {
    void Show_Message(const std::string& text) override { Messages.push_back(text); }
    void Show_Alert(Alert_Kind) override {}
    void Pump_Events() override {}
    std::int64_t Now_Ms() override { return 0; }
    void Wake_At(std::int64_t) override {}
    std::vector<std::string> Messages;
};

struct No_Port : Serial_Port {
    bool Open(int, const std::string&, std::string& reason) override {
        reason = "no port";
        return false;
    }
    void Close() override {}
    bool Is_Open() const override { return false; }
    bool Write(const std::string&) override { return false; }
    std::string Read_All() override { return {}; }
    Input_Wait Wait_For_Input(int) override { return Input_Wait::Ready; }
    bool Exists(int) override { return false; }
};

// Ui and Port are declared before Application because members are built in that order and
// Application is constructed from both.
struct Loaded {
    Quiet_Presenter Ui;
    No_Port Port;
    App Application{Ui, Port};
    Cell_Buffer& Cells() { return Application.State.Code_Buffer; }
};

// Compares cells 0 .. bytes.size()-1 with the bytes; names the first difference.
void Expect_Cells(const Cell_Buffer& cells, const std::string& bytes) {
    for (std::size_t a = 0; a < bytes.size(); ++a) {
        // The cast matters where char is signed: byte 0xE9 would otherwise become -23 and match no
        // cell value.
        const int expected = static_cast<unsigned char>(bytes[a]);
        ASSERT_EQ(Hex_To_Byte(cells[static_cast<int>(a)].Text()), expected)
            << "address " << Word_To_Hex(static_cast<int>(a)) << " cell '"
            << cells[static_cast<int>(a)].Text() << "'";
    }
}

// A random image with some lower-case cells, written by Save_Hex_File.
std::string Save_Random_Image(Loaded& app, const std::string& path, int top, std::string& bytes) {
    // The fixed seed gives the same image on every run, so a failure can be repeated.
    std::mt19937 generator(20240611);
    bytes.clear();
    // The top address is included: 0x0FFF makes 4096 bytes.
    for (int a = 0; a <= top; ++a) {
        const int value = static_cast<int>(generator() & 0xFF);
        bytes += static_cast<char>(value);
        std::string text = Byte_To_Hex(value);
        // Cells 0, 5, 10 and so on get lower-case text, such as "ab" for 0xAB, while `bytes` keeps
        // the plain value. The case of a cell must not change what other tools read.
        if (a % 5 == 0)
            for (auto& c : text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        app.Cells()[a].Set(text);
    }
    EXPECT_TRUE(Save_Hex_File(app.Application, path, top));
    return path;
}

TEST(Hex_Oracle, Saved_File_Reads_The_Same_In_Srec_Cat) {
    NEED_SREC_CAT();
    Temp_Folder folder;
    Loaded app;
    std::string bytes;
    const std::string hex = Save_Random_Image(app, folder.File("saved.hex"), 0x0FFF, bytes);
    const std::string bin = folder.File("saved.bin"), log = folder.File("srec.log");
    // srec_cat checks every record's checksum and refuses a malformed line
    ASSERT_TRUE(
        Run_Shell(Srec_Cat + " " + Quote(hex) + " -Intel -o " + Quote(bin) + " -Binary", log))
        << Log_Of(log);
    EXPECT_EQ(Read(bin), bytes);
}

TEST(Hex_Oracle, Saved_File_Reads_The_Same_In_Python_Intelhex) {
    if (!Python_Has_Intelhex()) GTEST_SKIP() << Python << " with intelhex is not installed";
    Temp_Folder folder;
    Loaded app;
    std::string bytes;
    const std::string hex = Save_Random_Image(app, folder.File("saved.hex"), 0x1FFF, bytes);
    const std::string bin = folder.File("saved.bin"), log = folder.File("python.log");
    // The assertion on the lowest address makes the script exit with an error if the data does not
    // begin at 0. The size is the highest address plus one, so a missing or extra byte at the end
    // shows up in the comparison.
    const std::string script =
        "import sys, intelhex\n"
        "h = intelhex.IntelHex(sys.argv[1])\n"
        "assert h.minaddr() == 0, h.minaddr()\n"
        "open(sys.argv[2], 'wb').write(bytes(h.tobinarray(start=0, size=h.maxaddr() + 1)))\n";
    const std::string script_path = folder.File("read.py");
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before Python starts.
    std::ofstream(script_path) << script;
    ASSERT_TRUE(
        Run_Shell(Python + " " + Quote(script_path) + " " + Quote(hex) + " " + Quote(bin), log))
        << Log_Of(log);
    EXPECT_EQ(Read(bin), bytes);
}

TEST(Hex_Oracle, Long_Records_Out_Of_Order_From_Srec_Cat_Load) {
    NEED_SREC_CAT();
    Temp_Folder folder;
    std::mt19937 generator(7);
    std::string low, high;
    for (int i = 0; i < 1000; ++i)
        low += static_cast<char>(generator() & 0xFF);
    for (int i = 0; i < 300; ++i)
        high += static_cast<char>(generator() & 0xFF);
    std::ofstream(folder.File("low.bin"), std::ios::binary) << low;
    std::ofstream(folder.File("high.bin"), std::ios::binary) << high;
    const std::string hex = folder.File("two.hex"), log = folder.File("srec.log");
    // The low block fills 0x0123 to 0x050A and the high one 0x8000 to 0x812B, which leaves gaps
    // before and between them.
    ASSERT_TRUE(Run_Shell(Srec_Cat + " " + Quote(folder.File("low.bin")) +
                              " -Binary -offset 0x0123 " + Quote(folder.File("high.bin")) +
                              " -Binary -offset 0x8000 -o " + Quote(hex) +
                              " -Intel -Output_Block_Size 32",
                          log))
        << Log_Of(log);

    // the data records in reverse order, as a linker may emit them
    std::vector<std::string> data, other;
    std::istringstream lines(Read(hex));
    // In a record the colon is followed by two digits of length and four of address, so the type
    // stands at positions 7 and 8: "00" is data, "01" the end of the file.
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        (line.substr(7, 2) == "00" ? data : other).push_back(line);
    }
    // At 32 bytes a record, 1000 bytes take 32 records and 300 take 10, so about 42 are expected.
    ASSERT_GT(data.size(), 40u);
    std::string shuffled;
    for (const auto& line : other)
        if (line.substr(7, 2) != "01") shuffled += line + "\n"; // extended address records first
    // The high block now comes first, so the end of the code has to be the highest address seen
    // and not that of the last record read.
    for (auto it = data.rbegin(); it != data.rend(); ++it)
        shuffled += *it + "\n";
    // The end record was held back above because a reader stops at it. Its checksum FF brings the
    // sum of the bytes to 0x100, which is 0 in the low byte.
    shuffled += ":00000001FF\n";

    Cell_Buffer cells;
    const auto result = Parse_Intel_Hex(shuffled, cells);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Code_End, 0x8000 + 299);
    // Addresses that no record covers are expected to read FF. Both replacements keep the length,
    // so the offsets stay true.
    std::string expected(0x8000 + 300, '\xFF');
    expected.replace(0x0123, low.size(), low);
    expected.replace(0x8000, high.size(), high);
    Expect_Cells(cells, expected);
    EXPECT_EQ(cells[0x8000 + 300].Text(), "FF");
}

// Lines that hide something beside a record or after the end record, and
// damaged records of the types other than data, as this reader and the two
// others take them. Where this reader refuses what another takes, it does so on
// purpose: both others stop at the end record and ignore what follows, so a
// record written after it would be missing from the chip without a word. It is
// kinder where nothing can hide: spaces or tabs after a checksum, a Ctrl-Z
// right after the end record (DOS tools), CR-only line ends (srec_cat takes
// only LF and CR LF).
TEST(Hex_Oracle, Lines_With_Something_Beside_Or_After_A_Record_As_Each_Reader_Takes_Them) {
    const bool python = Python_Has_Intelhex();
    if (!python && Srec_Cat.empty()) GTEST_SKIP() << "neither srec_cat nor intelhex is installed";
    const std::string data = ":0100000012ED", end = ":00000001FF";
    struct Case {
        const char* Name;
        std::string Text;
        bool Ours, Python, Srec; // whether each reader takes the file
    };
    const Case cases[] = {
        {"sound", data + "\r\n" + end + "\r\n", true, true, true},
        {"00 after the checksum", data + "00\r\n" + end + "\r\n", false, false, false},
        {"XYZ after the checksum", data + "XYZ\r\n" + end + "\r\n", false, false, false},
        {"two records on a line", data + ":0100010034CA\r\n" + end + "\r\n", false, false, false},
        {"two records on a CR line", data + ":0100010034CA\r" + end + "\r", false, false, false},
        {"spaces after the checksum", data + " \t\r\n" + end + "\r\n", true, false, false},
        {"end record's checksum", data + "\r\n:00000001FE\r\n", false, false, false},
        {"junk after the end record", data + "\r\n" + end + "xx\r\n", false, false, false},
        {"end record with data", data + "\r\n:02000001AABB98\r\n", false, false, false},
        {"03 checksum", data + "\r\n:0400000300000000F8\r\n" + end, false, false, false},
        {"03 not hex", data + "\r\n:04000003000G0000F9\r\n" + end, false, false, false},
        {"03 short", data + "\r\n:020000030000FB\r\n" + end, false, false, false},
        {"05 checksum", data + "\r\n:0400000500000000F6\r\n" + end, false, false, false},
        {"05 short", data + "\r\n:020000050000F9\r\n" + end, false, false, false},
        {"02 long", data + "\r\n:03000002000000FB\r\n" + end, false, false, false},
        {"data after the end", data + "\r\n" + end + "\r\n:0100100034BB\r\n", false, true, true},
        {"end record twice", data + "\r\n" + end + "\r\n" + end + "\r\n", false, true, true},
        {"text after the end", data + "\r\n" + end + "\r\nsigned off\r\n", false, true, true},
        {"blank lines after the end", data + "\r\n" + end + "\r\n\r\n\r\n", true, true, true},
        {"Ctrl-Z after the end", data + "\r\n" + end + "\r\n\x1A", true, true, true},
        {"Ctrl-Z on the end line", data + "\r\n" + end + "\x1A", true, false, false},
        {"CR-only lines", data + "\r" + end + "\r", true, true, false},
    };
    Temp_Folder folder;
    const std::string script = folder.File("take.py"), log = folder.File("oracle.log");
    // One line for each file named: "yes" when intelhex reads it.
    std::ofstream(script) << "import sys, intelhex\n"
                             "for path in sys.argv[1:]:\n"
                             "    try:\n"
                             "        intelhex.IntelHex(path)\n"
                             "        print('yes')\n"
                             "    except intelhex.IntelHexError:\n"
                             "        print('no')\n";
    std::string paths;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = folder.File("case" + std::to_string(index++) + ".hex");
        std::ofstream(path, std::ios::binary) << c.Text;
        paths += " " + Quote(path);
        Cell_Buffer cells;
        const auto ours = Parse_Intel_Hex(c.Text, cells);
        EXPECT_EQ(ours.Ok, c.Ours) << ours.Error;
        if (!Srec_Cat.empty()) {
            EXPECT_EQ(Run_Shell(Srec_Cat + " " + Quote(path) + " -Intel -o /dev/null -Binary", log),
                      c.Srec)
                << Log_Of(log);
        }
    }
    if (!python) return;
    const std::string verdicts = folder.File("verdicts.txt");
    ASSERT_TRUE(Run_Shell(Python + " " + Quote(script) + paths + " >" + Quote(verdicts), log))
        << Log_Of(log);
    std::istringstream lines(Read(verdicts));
    for (const Case& c : cases) {
        std::string verdict;
        ASSERT_TRUE(std::getline(lines, verdict)) << c.Name;
        EXPECT_EQ(verdict, c.Python ? "yes" : "no") << c.Name;
    }
}

// Loads a HEX file written by sdcc and checks it against srec_cat's reading.
void Expect_Sdcc_File_Loads_As_Srec_Cat_Reads_It(const std::string& hex,
                                                 const Temp_Folder& folder) {
    const std::string log = folder.File("srec.log");
    // Two readings of one file: the plain one shows how far the program reaches, the filled one
    // what every cell of the chip should hold.
    const std::string plain = folder.File("plain.bin"), filled = folder.File("filled.bin");
    ASSERT_TRUE(
        Run_Shell(Srec_Cat + " " + Quote(hex) + " -Intel -o " + Quote(plain) + " -Binary", log))
        << Log_Of(log);
    // The end of the fill range is not included, so 0x0000 to 0x0800 covers exactly 2048 bytes.
    // Only gaps are filled; a program reaching past 0x07FF would make the image larger and fail
    // the size check.
    ASSERT_TRUE(Run_Shell(Srec_Cat + " " + Quote(hex) + " -Intel -fill 0xFF 0x0000 0x0800 -o " +
                              Quote(filled) + " -Binary",
                          log))
        << Log_Of(log);
    const std::string image = Read(filled);
    ASSERT_EQ(image.size(), 2048u);

    Loaded app;
    app.Application.State.Device_Top = 0x07FF; // an AT89S2051
    ASSERT_TRUE(Load_Hex_File(app.Application, hex)) << app.Ui.Messages.back();
    EXPECT_TRUE(app.Ui.Messages.empty()) << "the program fits in 2 KB";
    // a binary image runs from address 0 to the highest address written
    EXPECT_EQ(app.Application.State.Code_End, static_cast<int>(Read(plain).size()) - 1);
    Expect_Cells(app.Cells(), image);
    // Nothing may be loaded above the chip's top address, up to the end of the buffer.
    for (int a = 0x0800; a < Cell_Buffer::Size; ++a)
        ASSERT_EQ(app.Cells()[a].Text(), "FF") << a;
}

TEST(Hex_Oracle, Committed_Sdcc_Program_Loads_As_Srec_Cat_Reads_It) {
    NEED_SREC_CAT();
    Temp_Folder folder;
    // sdcc's records are not in address order and hold up to 32 bytes
    const std::string text = Read(Fixture);
    // A record starting ":20" holds 0x20, or 32, data bytes; this makes sure the fixture still has
    // such long records.
    EXPECT_NE(text.find(":20"), std::string::npos);
    Expect_Sdcc_File_Loads_As_Srec_Cat_Reads_It(Fixture, folder);
}

TEST(Hex_Oracle, Freshly_Built_Sdcc_Program_Loads_As_Srec_Cat_Reads_It) {
    NEED_SREC_CAT();
    if (Sdcc.empty()) GTEST_SKIP() << "sdcc is not installed";
    Temp_Folder folder;
    const std::string source = std::string(ORVANE_TEST_DATA) + "/fixture/blink.c";
    const std::string log = folder.File("sdcc.log");
    // The trailing slash makes the output path a folder, so sdcc names its result after the
    // source: blink.ihx. Its normal output is dropped and its errors go to the log.
    ASSERT_TRUE(Run_Shell(Sdcc + " -mmcs51 --model-small --code-size 2048 --iram-size 128 -o " +
                              Quote(folder.Path.string() + "/") + " " + Quote(source) +
                              " >/dev/null",
                          log))
        << Log_Of(log);
    Expect_Sdcc_File_Loads_As_Srec_Cat_Reads_It(folder.File("blink.ihx"), folder);
}

} // namespace
} // namespace orvane
