// The production job file: its text, read and written back; the lines it
// refuses and why; a job of a newer format; and the job checked against the
// image on disk before a run is planned from it.

#include "base/image_sums.h"
#include "production/job_file.h"
#include "support/temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orvane::production {
namespace {

using orvane::testing::File_Names;
using orvane::testing::Read_Text;
using orvane::testing::Temp_Folder;
using orvane::testing::Write_Text;

// Data at 0000-0003 and at 0100.
const std::string Hex_Image = ":04000000020008757D\n:01010000AA54\n:00000001FF\n";

// Sets a value for each key that has a line in Full_Text, so a field the writer or the reader
// loses shows as a difference. The note holds a '#' and a '=' of its own: a reader that cut
// comments out of the middle of a line, or split it at the last '=', would not give the note back.
// Store stays empty here and has a test of its own.
Job_File Full_Job() {
    Job_File job;
    job.Chip = "AT89S52";
    job.Image = "images/blink.hex";
    job.Image_Size = 1234;
    job.Image_Crc32 = 0x1A2B3C4D;
    job.Format = "hex";
    job.Steps = {Step::Erase, Step::Blank, Step::Program, Step::Verify, Step::Lock};
    job.Lock_Level = 2;
    job.Serial = "0x1FF0:4:1000:1:be";
    job.Serial_Overwrite = true;
    job.Log = "/var/log/units.csv";
    job.Count = 500;
    job.Note = "board rev C # second batch = 500";
    return job;
}

const std::string Full_Text =
    "# ORVANE production job: the chip, image, steps and serial numbers of a run\n"
    "format = 1\n"
    "chip = AT89S52\n"
    "image = images/blink.hex\n"
    "image_size = 1234\n"
    "image_crc32 = 1A2B3C4D\n"
    "image_format = hex\n"
    "steps = erase,blank,program,verify,lock\n"
    "lock = 2\n"
    "serial = 0x1FF0:4:1000:1:be\n"
    "serial_overwrite = yes\n"
    "log = /var/log/units.csv\n"
    "count = 500\n"
    "note = board rev C # second batch = 500\n";

TEST(Job_File, Its_Text_Reads_Back_As_The_Same_Job) {
    EXPECT_EQ(Job_File_Text(Full_Job()), Full_Text);

    // The other end of the range: optional values emptied, so that their lines disappear, and the
    // second image format. The lock step goes together with its level, because a lock step without
    // a level, or a level without the step, is refused on reading.
    Job_File bare = Full_Job();
    bare.Steps = {Step::Program};
    bare.Lock_Level = 0;
    bare.Serial.clear();
    bare.Serial_Overwrite = false;
    bare.Note.clear();
    bare.Count = 0;
    bare.Format = "bin";
    // The search below starts with a line break and ends with " =", so it matches a whole key
    // only: "serial" is not found in a "serial_overwrite" line. The count of 0 is not among the
    // keys left out, as 0 has a meaning of its own (until stopped).
    const std::string bare_text = Job_File_Text(bare);
    for (const char* left_out : {"lock", "serial", "serial_overwrite", "note"})
        EXPECT_EQ(bare_text.find(std::string("\n") + left_out + " ="), std::string::npos)
            << left_out;

    // Goes both ways: the job read from the text equals the job written, and writing that one
    // again gives the same text. The second comparison would catch a value that reads as equal but
    // is spelled differently when written.
    for (const Job_File& job : {Full_Job(), bare}) {
        const std::string text = Job_File_Text(job);
        Job_File read;
        std::string error;
        ASSERT_TRUE(Parse_Job_File(text, read, error)) << error;
        EXPECT_EQ(read, job);
        EXPECT_EQ(Job_File_Text(read), text);
    }

    // As a person may have edited it: comments, blank lines, CRLF, a byte-order
    // mark, spaces anywhere around the '=', a chip and a CRC-32 in lower case.
    const std::string edited = "\xEF\xBB\xBF# made by hand\r\n"
                               "\r\n"
                               "   # indented comment\r\n"
                               "format=1\r\n"
                               "chip =at89s52\r\n"
                               "\timage\t=  images/blink.hex  \r\n"
                               "image_size = 1234\r\n"
                               "image_crc32 = 1a2b3c4d\r\n"
                               "image_format = hex\r\n"
                               "steps = erase, blank,program,verify,lock\r\n"
                               "lock = 2\r\n"
                               "serial = 0x1FF0:4:1000:1:be\r\n"
                               "serial_overwrite = yes\r\n"
                               "log = /var/log/units.csv\r\n"
                               "count = 500\r\n"
                               "note = board rev C # second batch = 500"; // no last line break
    // The result is compared with the same job as the tidy text gives, so the chip typed as
    // at89s52 has to come back as AT89S52, the blank after "erase," has to vanish from the steps,
    // and the mark in front of the first '#' must not turn that comment into a bad line.
    Job_File read;
    std::string error;
    ASSERT_TRUE(Parse_Job_File(edited, read, error)) << error;
    EXPECT_EQ(read, Full_Job());
}

// The full job's text with one line replaced (or, with an empty `to`, left
// out).
std::string With_Line(const std::string& from, const std::string& to) {
    // Works on a copy, so the cases built from it stay independent of each other.
    std::string text = Full_Text;
    // The line break in front ties the match to the start of a line: without it "format =" could
    // also match inside "image_format =". The " =" behind it keeps "image" from matching
    // "image_size". The first line has no break before it and can't be replaced, but it is only
    // the comment.
    const auto at = text.find("\n" + from + " =");
    EXPECT_NE(at, std::string::npos) << from;
    const auto end = text.find('\n', at + 1);
    // at + 1 is the first character of the line, and end - at characters from there include its
    // line break. A replacement brings its own break back, so later lines keep their numbers; an
    // empty one removes the break too, and every later line moves up by one.
    text.replace(at + 1, end - at, to.empty() ? "" : to + "\n");
    return text;
}

TEST(Job_File, Keeps_Its_Station_Database_After_The_Log) {
    Job_File job = Full_Job();
    // The value holds ':', '/' and '@' but no password; the same kind of address with a password
    // in it is refused in the table of bad lines.
    job.Store = "postgresql://orvane@db.line:5433/production";
    const std::string text = Job_File_Text(job);
    // Searches for three neighbouring lines as one string, which checks the position of the store
    // line and not only that it exists.
    EXPECT_NE(text.find("log = /var/log/units.csv\nstore = "
                        "postgresql://orvane@db.line:5433/production\ncount = 500\n"),
              std::string::npos)
        << text;
    Job_File read;
    std::string error;
    ASSERT_TRUE(Parse_Job_File(text, read, error)) << error;
    EXPECT_EQ(read, job);
    EXPECT_EQ(Full_Text.find("store ="), std::string::npos) << "no store: no line";
}

TEST(Job_File, Refuses_A_Bad_Line_Naming_It_And_Why) {
    struct Case {
        std::string Text;
        std::string Error;
    };
    const Case cases[] = {
        {With_Line("chip", "chips = AT89S52"), "line 3: unknown key 'chips'"},
        {With_Line("chip", "chip = AT89X"), "line 3: chip: unknown chip 'AT89X'"},
        // Known to the catalogue, but no chip the program offers.
        {With_Line("chip", "chip = AT89C51"), "line 3: chip: unknown chip 'AT89C51'"},
        {With_Line("chip", "chip ="), "line 3: chip: no value"},
        {With_Line("steps", "steps = erase,burn"),
         "line 8: steps: unknown step 'burn' (steps: detect,erase,blank,program,verify,lock)"},
        {With_Line("steps", "steps = erase,,verify"),
         "line 8: steps: unknown step '' (steps: detect,erase,blank,program,verify,lock)"},
        {With_Line("lock", "lock = 4"), "line 9: lock: wants 1, 2 or 3, not '4'"},
        {With_Line("image_crc32", "image_crc32 = 1A2B3C4"),
         "line 6: image_crc32: '1A2B3C4' is not 8 hex digits"},
        {With_Line("image_crc32", "image_crc32 = 1A2B3C4G"),
         "line 6: image_crc32: '1A2B3C4G' is not 8 hex digits"},
        {With_Line("image_size", "image_size = -1"),
         "line 5: image_size: '-1' is no number of bytes"},
        {With_Line("image_format", "image_format = elf"),
         "line 7: image_format: 'elf' is neither hex nor bin"},
        {With_Line("serial", "serial = 0x1FF0:4"),
         "line 10: serial: 0x1FF0:4: wrong number of fields (the form is "
         "ADDR:LEN:START[:STEP][:FORMAT], such as 0x1FF0:4:1000:1:be)"},
        {With_Line("serial_overwrite", "serial_overwrite = maybe"),
         "line 11: serial_overwrite: wants yes or no, not 'maybe'"},
        {With_Line("count", "count = many"),
         "line 13: count: 'many' is no number of units (0: until stopped)"},
        {With_Line("count", "count = -3"),
         "line 13: count: '-3' is no number of units (0: until stopped)"},
        {With_Line("format", "format = one"),
         "line 2: format: 'one' is no job format (this ORVANE reads format 1)"},
        {With_Line("format", "format = 0"),
         "line 2: format: '0' is no job format (this ORVANE reads format 1)"},
        {With_Line("note", "note: a line without its equals sign"),
         "line 14: not a \"key = value\" line"},
        {With_Line("note", "= value without a key"), "line 14: not a \"key = value\" line"},
        {With_Line("note", "note = a carriage\rreturn"),
         "line 14: note: a control character in the value"},
        // A station database's password goes to ~/.pgpass, never into a job.
        {With_Line("note", "store = postgresql://line:secret@db/production"),
         "line 14: store: a password never goes into a job file: put it in ~/.pgpass (or the "
         "file PGPASSFILE names), or in PGPASSWORD"},
        {With_Line("note", "store = postgresql://line@db/production?host=db&password=secret"),
         "line 14: store: a password never goes into a job file: put it in ~/.pgpass (or the "
         "file PGPASSFILE names), or in PGPASSWORD"},
        {Full_Text + "chip = AT89S51\n",
         "line 15: the key 'chip' is given twice (first on line 3)"},
        {With_Line("image_crc32", ""), "the key 'image_crc32' is missing"},
        {With_Line("format", ""), "the key 'format' is missing"},
        {With_Line("lock", ""),
         "the key 'lock' is missing: the lock step needs a level (1, 2 or 3)"},
        {With_Line("steps", "steps = erase,program"), "line 9: lock: the steps have no lock step"},
        {"", "the key 'format' is missing"},
        {":04000000020008757D\n", "line 1: not a \"key = value\" line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Starts from a filled job with a marked note, so a parser that wrote into its output
        // before it had accepted the whole text would be seen: most texts here carry a note of
        // their own or fail after good lines.
        Job_File job = Full_Job();
        job.Note = "untouched";
        std::string error;
        EXPECT_FALSE(Parse_Job_File(c.Text, job, error));
        EXPECT_EQ(error, c.Error);
        EXPECT_EQ(job.Note, "untouched") << "a refused text left the job changed";
    }
}

TEST(Job_File, A_Newer_Format_Is_Said_Before_Anything_It_Holds) {
    // The new keys, values and line shapes of a newer job come before its
    // format line and are not what is said.
    const std::string newer = "# ORVANE production job\n"
                              "[stations]\n"
                              "fixture = clamp-4\n"
                              "chip = AT89S99\n"
                              "format = 2\n"
                              "steps = erase,trim,program\n";
    Job_File job;
    std::string error;
    EXPECT_FALSE(Parse_Job_File(newer, job, error));
    EXPECT_EQ(error, "this job is of format 2, made by a newer ORVANE; this ORVANE reads format 1");

    // Through the file the message is the same, with the path and ": " in front.
    Temp_Folder folder;
    const std::string path = folder.File("newer.orvjob");
    Write_Text(path, newer);
    EXPECT_FALSE(Read_Job_File(path, job, error));
    EXPECT_EQ(error, path + ": this job is of format 2, made by a newer ORVANE; this ORVANE "
                            "reads format 1");
}

TEST(Job_File, Is_Read_And_Written_Whole_Naming_The_File) {
    Temp_Folder folder;
    const std::string path = folder.File("line.orvjob");
    Job_File job = Full_Job();
    std::string error;
    ASSERT_TRUE(Write_Job_File(path, job, error)) << error;
    EXPECT_EQ(Read_Text(path), Full_Text);
    Job_File read;
    ASSERT_TRUE(Read_Job_File(path, read, error)) << error;
    EXPECT_EQ(read, job);
    // Recognising a job is looser than reading one: the text with an unknown key and format 9
    // counts as a job, so that its reader can say what is wrong with it, while a HEX image and a
    // CSV header do not.
    EXPECT_TRUE(Is_Job_Text(Read_Text(path)));
    EXPECT_TRUE(Is_Job_Text("chips = none\nformat = 9\n")); // a job, however bad
    EXPECT_FALSE(Is_Job_Text(Hex_Image));
    EXPECT_FALSE(Is_Job_Text("time,port,unit\n"));

    // A value that would not read back as it is: nothing is written.
    for (const char* note : {"two\nlines", "  padded", "cr\rinside"}) {
        // Each note breaks the round trip in its own way: the line break would start a new line
        // that is no "key = value", the leading blanks would be trimmed on reading, and the
        // carriage return is refused as a control character.
        SCOPED_TRACE(note);
        Job_File bad = job;
        bad.Note = note;
        EXPECT_FALSE(Write_Job_File(path, bad, error));
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the path and the reason; what follows is left open.
        EXPECT_EQ(error.rfind(path + ": the job would not read back as it is", 0), 0u) << error;
        // The good file from before must survive the refused write, so the check has to come
        // before the file is touched.
        EXPECT_EQ(Read_Text(path), Full_Text);
    }
    // One name in the folder means that neither the good write nor the refused ones left a second
    // file behind.
    EXPECT_EQ(File_Names(folder.Path), std::set<std::string>{"line.orvjob"});

    const std::string missing = folder.File("none.orvjob");
    EXPECT_FALSE(Read_Job_File(missing, read, error));
    EXPECT_EQ(error, missing + ": no such file");
    // A folder opens or fails differently from system to system, so only the start of the message
    // is compared.
    EXPECT_FALSE(Read_Job_File(folder.Path.string(), read, error));
    EXPECT_EQ(error.rfind(folder.Path.string() + ": can't be read: ", 0), 0u) << error;
    Write_Text(path, With_Line("chip", "chips = AT89S52"));
    EXPECT_FALSE(Read_Job_File(path, read, error));
    EXPECT_EQ(error, path + ": line 3: unknown key 'chips'");
}

TEST(Job_File, Paths_Are_Taken_From_The_Folder_Of_The_Job) {
    struct Case {
        const char* Job;
        const char* Path;
        std::string Used;
    };
    // Three rules are covered: a relative path is joined to the folder of the job, an absolute one
    // is used as it stands, and a job named without a folder adds nothing. The ".." stays in the
    // result, as the join does not tidy the path.
    const Case cases[] = {
        {"/jobs/line.orvjob", "blink.hex", "/jobs/blink.hex"},
        {"/jobs/line.orvjob", "images/blink.hex", "/jobs/images/blink.hex"},
        {"/jobs/line.orvjob", "../images/blink.hex", "/jobs/../images/blink.hex"},
        {"/jobs/line.orvjob", "/images/blink.hex", "/images/blink.hex"},
        {"jobs/line.orvjob", "blink.hex", "jobs/blink.hex"},
        {"line.orvjob", "blink.hex", "blink.hex"},
        {"line.orvjob", "/tmp/units.csv", "/tmp/units.csv"},
    };
    // As paths: Windows joins the folder with its own separator.
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::path(Job_Path(c.Job, c.Path)).generic_string(), c.Used)
            << c.Job << " " << c.Path;
}

// A job of `folder` for the image written there.
struct Job_Rig {
    // Has to stay above Path: members are initialised in the order they are declared, and the
    // initialiser of Path calls Folder.File.
    Temp_Folder Folder;
    std::string Path = Folder.File("line.orvjob");
    Job_File Job;

    // The image is written before Record_Image reads it, and the job stores the bare name, which
    // planning resolves against the folder of Path. Job.Format is not set, so the default applies;
    // a binary image needs "bin" set by the test.
    Job_Rig(const std::string& name = "blink.hex", const std::string& content = Hex_Image) {
        Write_Text(Folder.File(name), content);
        Job.Chip = "AT89S52";
        Job.Image = name;
        Job.Steps = {Step::Erase, Step::Program, Step::Verify};
        Job.Log = "units.csv";
        Job.Count = 3;
        std::string error;
        EXPECT_TRUE(Record_Image(Job, Folder.File(name), error)) << error;
    }

    // For jobs that must be refused: a job that plans after all fails the expectation here, and
    // the caller compares the returned message.
    std::string Plan_Error(const Job_File& job) {
        Plan plan;
        Serial_Field field;
        std::string error;
        EXPECT_FALSE(Plan_Job(job, Path, plan, field, error));
        return error;
    }
};

TEST(Job_File, Plans_A_Run_From_The_Image_It_Recorded) {
    Job_Rig rig;
    // Size and checksum are those of the file's own text, not of the bytes the HEX records decode
    // to.
    EXPECT_EQ(rig.Job.Image_Size, Hex_Image.size());
    EXPECT_EQ(rig.Job.Image_Crc32, Crc32(Hex_Image));
    rig.Job.Steps.Add(Step::Lock);
    rig.Job.Lock_Level = 3;
    rig.Job.Serial = "0x1FF0:4:1000";
    Plan plan;
    Serial_Field field;
    std::string error;
    ASSERT_TRUE(Plan_Job(rig.Job, rig.Path, plan, field, error)) << error;
    EXPECT_EQ(plan.Chip, "AT89S52");
    EXPECT_EQ(plan.Steps, rig.Job.Steps);
    EXPECT_EQ(plan.Lock_Level, 3);
    // The job holds only "blink.hex"; the plan holds the path with the folder of the job in front.
    EXPECT_EQ(plan.Image_File, rig.Folder.File("blink.hex")); // beside the job, wherever we are
    EXPECT_EQ(plan.Format, Image_Format::Hex);
    // The last address that holds data, not the one after it: the second record puts its single
    // byte at 0100.
    EXPECT_EQ(plan.Image_End, 0x100);
    // The first record carries 02 00 08 75 from 0000, so 0003 is 75. Address 0004 lies in the gap
    // before 0100 and reads as FF, the erased state.
    EXPECT_EQ(plan.Image[0x0003].Text(), "75");
    EXPECT_EQ(plan.Image[0x0100].Text(), "AA");
    EXPECT_EQ(plan.Image[0x0004].Text(), "FF");
    EXPECT_EQ(plan.Count, 3);
    // The job gave only address, length and start; step 1 and big-endian are the defaults.
    EXPECT_EQ(field, (Serial_Field{0x1FF0, 4, 1000, 1, Serial_Format::Big_Endian}));

    // A binary image is its bytes from 0.
    Job_Rig binary("blink.bin", std::string("\x02\x00\x08", 3));
    // The three bytes above are given with their length, since the 00 in the middle would end a
    // plain C string.
    binary.Job.Format = "bin";
    ASSERT_TRUE(Plan_Job(binary.Job, binary.Path, plan, field, error)) << error;
    EXPECT_EQ(plan.Format, Image_Format::Binary);
    // Three bytes from 0 end at address 2, again the last one used.
    EXPECT_EQ(plan.Image_End, 2);
    EXPECT_EQ(plan.Image[0x0002].Text(), "08");
}

TEST(Job_File, Refuses_A_Plan_The_Files_Or_The_Chip_Do_Not_Allow) {
    Job_Rig rig;
    const std::string image = rig.Folder.File("blink.hex");
    struct Case {
        const char* Name;
        Job_File Job;
        std::string Error;
    };
    // Changes a copy, so each case differs from the good job in one respect and no case sees the
    // change of another.
    auto with = [&](auto change) {
        Job_File job = rig.Job;
        change(job);
        return job;
    };
    // The serial cases show the arithmetic: 4 bytes at 0x0002 cover 0002-0005, of which the image
    // fills 0002 and 0003, so only those two are named. 4 bytes at 0x1FFE end at 0x1FFE + 3 =
    // 0x2001, two past the top of the chip. In the last case the recorded size is one too large
    // and the checksum still right, so the size has to be compared too.
    const Case cases[] = {
        {"unknown chip", with([](Job_File& j) { j.Chip = "AT89X"; }), "unknown chip 'AT89X'"},
        {"missing image", with([](Job_File& j) { j.Image = "gone.hex"; }),
         rig.Folder.File("gone.hex") + ": no such file"},
        {"a folder", with([](Job_File& j) { j.Image = "."; }),
         rig.Folder.File(".") + ": is a folder, not an image file"},
        {"lock 3 without Lock Bit3", with([](Job_File& j) {
             j.Chip = "AT89S2051";
             j.Steps.Add(Step::Lock);
             j.Lock_Level = 3;
         }),
         "the AT89S2051 has no Lock Bit3: use lock 1 or 2"},
        {"lock step without a level", with([](Job_File& j) { j.Steps.Add(Step::Lock); }),
         "the lock step needs a level: lock = 1, 2 or 3"},
        {"serial over the image's data", with([](Job_File& j) { j.Serial = "0x0002:4:1"; }),
         image + " has data at 0x0002-0x0003, where the serial number would go; choose another "
                 "ADDR, or give --serial-overwrite to replace it"},
        {"serial outside the chip", with([](Job_File& j) { j.Serial = "0x1FFE:4:1"; }),
         "--serial: the bytes 0x1FFE-0x2001 lie outside the AT89S52 (0x0000-1FFF)"},
        // A unit passes only once its chip is read back.
        {"program without verify", with([](Job_File& j) {
             j.Steps = {Step::Erase, Step::Program};
         }),
         "the steps erase,program program the chip and never read it back: a unit passes only "
         "once its chip has been read back; add the verify step (erase,program,verify)"},
        {"size alone changed", with([](Job_File& j) { j.Image_Size += 1; }),
         "the image changed since the job was made: " + std::to_string(Hex_Image.size() + 1) +
             " bytes recorded, " + std::to_string(Hex_Image.size()) + " now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(rig.Plan_Error(c.Job), c.Error);
    }

    // Data past the chip's top.
    Job_Rig past("past.hex", ":01080000AA4D\n:00000001FF\n");
    // The one data byte is at 0800, the first address past the top of this chip, so this is the
    // smallest overrun there is.
    past.Job.Chip = "AT89S2051";
    EXPECT_EQ(past.Plan_Error(past.Job), past.Folder.File("past.hex") +
                                             " holds data up to 0x0800, past the top of the "
                                             "AT89S2051 (0x07FF)");
    // A HEX file cut short, recorded that way.
    Job_Rig cut("cut.hex", ":04000000020008757D\n");
    // Size and checksum match what was recorded, so the refusal has to come from reading the image
    // itself.
    EXPECT_EQ(cut.Plan_Error(cut.Job), cut.Folder.File("cut.hex") + ": " + No_End_Record);
}

TEST(Job_File, Refuses_An_Image_That_Changed_Since_The_Job_Was_Made) {
    Job_Rig rig;
    // Only the recorded checksum is altered; the size still fits, which leaves the checksum as the
    // difference to report.
    rig.Job.Image_Crc32 = 0x1A2B3C4D;
    EXPECT_EQ(rig.Plan_Error(rig.Job), "the image changed since the job was made: file "
                                       "checksum 1A2B3C4D recorded, " +
                                           Hex32(Crc32(Hex_Image)) + " now");

    // One byte of the file changed, its size the same: the plan is refused,
    // whatever the new file holds.
    Job_Rig same_size;
    std::string changed = Hex_Image;
    // The data byte AA becomes BA, and the record checksum goes down by the same 10 hex, from 54
    // to 44, so the record is still valid HEX. With the size unchanged as well, only the CRC-32 of
    // the file can tell the two apart.
    changed.replace(changed.find("AA54"), 4, "BA44");
    Write_Text(same_size.Folder.File("blink.hex"), changed);
    EXPECT_EQ(same_size.Plan_Error(same_size.Job),
              "the image changed since the job was made: file checksum " +
                  Hex32(same_size.Job.Image_Crc32) + " recorded, " + Hex32(Crc32(changed)) +
                  " now");
}

} // namespace
} // namespace orvane::production
