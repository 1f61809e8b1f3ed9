// The simulator program on its pseudo-terminal: first line, replies, faults,
// reconnects and the trace, seen by a plain terminal client.

#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::testing {
namespace {

using Lines = std::vector<std::string>;

// Exchange gives a reply without its carriage return, while Read_Line keeps it, so the same text
// is compared in two forms below.
TEST(Sim_Terminal, AnswersAndTracesEveryCommand) {
    Sim_Process sim({"--chip", "AT89S8252"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    // rfind with position 0 can match only at the start, so this asks whether the path begins with
    // /dev/.
    EXPECT_EQ(sim.Path().rfind("/dev/", 0), 0u) << sim.Path();
    Tty_Client client(sim.Path());
    ASSERT_TRUE(client.Ok());
    EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
    EXPECT_EQ(client.Exchange("23"), "1E72FF");
    EXPECT_EQ(client.Exchange("bogus"), "?");
    // A line feed after the carriage return is ignored, not taken as a command.
    ASSERT_TRUE(client.Send("91\r\n03\r"));
    // Both commands went out in one write, so their replies are read one at a time and must come
    // in the order of the commands.
    EXPECT_EQ(client.Read_Line(2000), "V2.1.0 (simulated)\r");
    EXPECT_EQ(client.Read_Line(2000), "Ok\r");
    EXPECT_EQ(sim.Trace(), (Lines{"> 90", "< KOV-ISP V2", "> 23", "< 1E72FF", "> bogus", "< ?",
                                  "> 91", "< V2.1.0 (simulated)", "> 03", "< Ok"}));
}

TEST(Sim_Terminal, KeepsTheFlashAcrossReconnects) {
    Sim_Process sim({"--chip", "AT89S52"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    {
        // The block ends this client before the loop opens the next one, so what is read back
        // there has outlived a connection.
        Tty_Client client(sim.Path());
        EXPECT_EQ(client.Exchange("160000"), "Ok");
        // After the 11 come eight bytes in hex, and 22 reads eight bytes back from the address
        // that 160000 set.
        EXPECT_EQ(client.Exchange("1112345678FFFFFFFF"), "Ok");
    }
    for (int again = 0; again < 3; ++again) {
        Tty_Client client(sim.Path());
        ASSERT_TRUE(client.Ok());
        EXPECT_EQ(client.Exchange("160000"), "Ok");
        EXPECT_EQ(client.Exchange("22"), "12345678FFFFFFFF");
    }
}

TEST(Sim_Terminal, DropsAndGarblesTheChosenReplies) {
    // Both options count commands, and a dropped one counts too: command 2 goes unanswered and
    // command 3 is garbled. Were only replies counted, the garbling would fall on the fourth
    // command.
    Sim_Process sim({"--drop", "2", "--garble", "3"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Tty_Client client(sim.Path());
    EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
    // An empty string means that no reply came. The time limit always runs out here, so it is kept
    // short.
    EXPECT_EQ(client.Exchange("90", 300), ""); // dropped
    EXPECT_EQ(client.Exchange("90"), "#OV-ISP V2");
    EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
    // The trace shows a reply as it went out, garbling included, and a dropped one leaves a line
    // of its own, so each command is still followed by one line.
    EXPECT_EQ(sim.Trace(), (Lines{"> 90", "< KOV-ISP V2", "> 90", "! no reply", "> 90",
                                  "< #OV-ISP V2", "> 90", "< KOV-ISP V2"}));
}

TEST(Sim_Terminal, SilentBoardAndOtherIdentity) {
    Sim_Process silent({"--silent"});
    ASSERT_TRUE(silent.Ok()) << silent.Error();
    Tty_Client quiet(silent.Path());
    EXPECT_EQ(quiet.Exchange("90", 300), "");
    // A silent board still takes in and records its commands; only the replies are held back.
    EXPECT_EQ(silent.Commands(), Lines{"90"});

    Sim_Process other({"--identity", "kov-isp v2", "--firmware", "V9"});
    ASSERT_TRUE(other.Ok()) << other.Error();
    Tty_Client client(other.Path());
    EXPECT_EQ(client.Exchange("90"), "kov-isp v2");
    EXPECT_EQ(client.Exchange("91"), "V9");
}

TEST(Sim_Terminal, SplitRepliesArriveInPieces) {
    Sim_Process sim({"--split"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Tty_Client client(sim.Path());
    EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
    // Only a lower bound holds, because pieces written close together may reach the client in a
    // single read.
    EXPECT_GE(client.Pieces, 2);
}

TEST(Sim_Terminal, PacedAtTheBaudRateStillAnswers) {
    // At ten bits a character, 9600 baud needs about 1 ms for each, so the 16 digits read back
    // below and their carriage return take some 18 ms. Only the content is checked, not the time.
    Sim_Process sim({"--baud", "9600", "--write-delay-us", "1000"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Tty_Client client(sim.Path());
    EXPECT_EQ(client.Exchange("160000"), "Ok");
    EXPECT_EQ(client.Exchange("110011223344556677"), "Ok");
    // Writing moved the address on past the eight bytes, so it is set back to 0 before they are
    // read.
    EXPECT_EQ(client.Exchange("160000"), "Ok");
    EXPECT_EQ(client.Exchange("22"), "0011223344556677");
}

TEST(Sim_Terminal, AnAdapterLatencyHandsEachReplyOverAtOnce) {
    // At 2400 baud a reply crawls in a character every 4 ms; an adapter holds
    // it back and passes it on in one piece.
    for (const char* latency : {"0", "2"}) {
        Sim_Process sim({"--baud", "2400", "--reply-latency-ms", latency});
        ASSERT_TRUE(sim.Ok()) << sim.Error();
        Tty_Client client(sim.Path());
        EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
        EXPECT_EQ(client.Exchange("23"), "1E5206");
        // Pieces adds up over both exchanges. Two replies in exactly two pieces means one each;
        // more than two means that at least one reply came in parts.
        if (std::string(latency) == "0")
            EXPECT_GT(client.Pieces, 2) << "paced, not held";
        else
            EXPECT_EQ(client.Pieces, 2) << "one piece per reply";
    }
}

TEST(Sim_Terminal, HangsUpAfterTheGivenCommands) {
    Sim_Process sim({"--hangup-after", "2"});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Tty_Client client(sim.Path());
    EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
    // The last command allowed is still answered in full before the line goes down.
    EXPECT_EQ(client.Exchange("91"), "V2.1.0 (simulated)");
    EXPECT_TRUE(client.Wait_Hang_Up(3000));
    EXPECT_TRUE(sim.Wait_Exit(3000));
}

// Writes `text` into the control FIFO, which the simulator holds open.
bool Write_Control(const std::string& fifo, const std::string& text) {
    // With O_NONBLOCK, opening a FIFO that nobody reads fails at once instead of blocking, so a
    // simulator that has ended gives false here and not a test that hangs.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write counts as failure. The size is cast to the signed type so that the -1 of a
    // failed write compares as -1.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// The trace's socket lines ("# ...") once `last` is among them, or all of them
// after the time limit.
Lines Socket_Lines(const Sim_Process& sim, const std::string& last) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        // The list is built anew from the whole trace on each pass, so no line is collected twice.
        Lines lines;
        for (const std::string& line : sim.Trace())
            if (line.rfind("# ", 0) == 0) lines.push_back(line);
        // The limit is checked after the trace was read, so there is at least one look. Running
        // out of time is not reported: the caller has to compare the lines itself.
        if (std::find(lines.begin(), lines.end(), last) != lines.end() ||
            std::chrono::steady_clock::now() > deadline)
            return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(Sim_Terminal, TheControlFifoWorksTheSocketWhileTheBoardRuns) {
    Temp_Dir dir;
    const std::string fifo = dir.File("control"); // made by the simulator
    Sim_Process sim({"--chip", "none", "--control", fifo});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Tty_Client client(sim.Path());
    EXPECT_EQ(client.Exchange("23"), "FFFFFF");

    // A command may come in pieces; carriage returns and empty lines are dropped.
    ASSERT_TRUE(Write_Control(fifo, "insert AT89S8"));
    ASSERT_TRUE(Write_Control(fifo, "252\r\n\nbogus\n"));
    // The FIFO and the terminal are separate channels with no order between them. Waiting for the
    // last control line makes sure the chip is in before its signature is asked for.
    EXPECT_EQ(Socket_Lines(sim, "# bogus (failed)"),
              (Lines{"# insert AT89S8252", "# bogus (failed)"}));
    EXPECT_EQ(client.Exchange("23"), "1E72FF");
    EXPECT_EQ(client.Exchange("160000"), "Ok");
    EXPECT_EQ(client.Exchange("1112345678FFFFFFFF"), "Ok");

    const std::string dump = dir.File("flash.bin");
    ASSERT_TRUE(Write_Control(fifo, "remove " + dump + "\n"));
    // A command that fails is traced with "(failed)" after it, so this exact line also says that
    // the dump was written.
    EXPECT_EQ(Socket_Lines(sim, "# remove " + dump).back(), "# remove " + dump);
    EXPECT_EQ(client.Exchange("23"), "FFFFFF");
    // The dump holds the whole 8192 bytes of flash, not just the eight that were programmed.
    EXPECT_EQ(std::filesystem::file_size(dump), 0x2000u);
    // Commands lists what came over the terminal; the control lines are not among them.
    EXPECT_EQ(sim.Commands(), (Lines{"23", "23", "160000", "1112345678FFFFFFFF", "23"}));
}

// A board that goes silent, then has its cable pulled, when a test says so.
TEST(Sim_Terminal, TheControlFifoSilencesAndUnplugsTheBoard) {
    Temp_Dir dir;
    const std::string fifo = dir.File("control");
    Sim_Process sim({"--control", fifo});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Tty_Client client(sim.Path());
    EXPECT_EQ(client.Exchange("90"), "KOV-ISP V2");
    ASSERT_TRUE(Write_Control(fifo, "silent\n"));
    // Without this wait the next 90 could overtake the FIFO and still be answered.
    EXPECT_EQ(Socket_Lines(sim, "# silent").back(), "# silent");
    EXPECT_EQ(client.Exchange("90", 300), "");
    EXPECT_EQ(client.Exchange("23", 300), "");
    ASSERT_TRUE(Write_Control(fifo, "unplug\n"));
    EXPECT_TRUE(client.Wait_Hang_Up(3000));
    EXPECT_TRUE(sim.Wait_Exit(3000));
    // Control lines stand in the same trace as the commands, in the order in which they took
    // effect.
    EXPECT_EQ(sim.Trace(), (Lines{"> 90", "< KOV-ISP V2", "# silent", "> 90", "! no reply", "> 23",
                                  "! no reply", "# unplug"}));
}

TEST(Sim_Terminal, BadOptionsAreRefused) {
    // An unknown chip, two values that are no numbers and an unknown option: each must keep the
    // simulator from coming up.
    for (const Lines& args : {Lines{"--chip", "AT89X99"}, Lines{"--baud", "fast"}, Lines{"--nope"},
                              Lines{"--reply-latency-ms", "soon"}}) {
        Sim_Process sim(args);
        EXPECT_FALSE(sim.Ok()) << args[0];
    }
}

} // namespace
} // namespace orvane::testing
