// The station database on SQLite, as a production run uses it: two stations
// on one file take numbers that never meet, a failed unit's number goes to
// the next unit on any station, a number a dead station left in a unit is
// never handed out again and becomes an aborted unit when that station runs
// again; the schema's version and the job a series was made for are held to;
// one run per station name.

#include "production/run.h"
#include "production/station.h"
#include "store/station_store.h"
#include "store/store_address.h"
#include "support/temp_files.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <thread>

namespace orvane::store {
namespace {

using namespace orvane::production;
using orvane::testing::Temp_Folder;

// Qt's SQL drivers are plugins, loaded only under an application object.
void Ensure_App() {
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they must
    // outlast this function.
    static int argc = 1;
    static char name[] = "orvane_store_tests";
    static char* argv[] = {name, nullptr};
    // The first test that gets here makes the application and the later ones find it. It is not
    // deleted, so the drivers stay usable for the whole test program.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Numbers start at 1000 and go up by 1. In the store's messages this field reads
// 0x1FF0:4:1000:1:be.
const Serial_Field Field{0x1FF0, 4, 1000, 1, Serial_Format::Big_Endian};

// Calls with the defaults describe one and the same job, so stations opened with them share a
// series. A test passes another CRC or chip to get a job that does not match.
Store_Job Job_Of(std::uint32_t crc = 0x1A2B3C4D, const std::string& chip = "AT89S52") {
    Store_Job job;
    job.Chip = chip;
    job.Image_Crc32 = crc;
    job.Serials = true;
    job.Field = Field;
    return job;
}

Unit_Record Record(const std::string& port, std::uint64_t serial, Unit_Result result) {
    Unit_Record record;
    record.Time = "2026-05-04T09:15:02+02:00";
    record.Port = port;
    record.Serial = std::to_string(serial);
    record.Signature = "1E5206";
    record.Crc32 = "0A1B2C3D over 0000-01A6";
    record.Steps = "erase,blank,program,verify";
    record.Result = result;
    record.Seconds = 1.5;
    return record;
}

// Runs one statement on the file directly, as another program would.
void Poke(const std::string& path, const char* sql) {
    {
        // The connection has a name of its own, so it does not replace Qt's default connection or
        // any other that is open.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "poke");
        db.setDatabaseName(QString::fromStdString(path));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(sql)) << sql;
    }
    // Qt wants no database or query object left on a connection when it is removed, which is why
    // both live in the inner block and are gone by this line.
    QSqlDatabase::removeDatabase("poke");
}

// The rows `sql` answers on the file, each value as text.
std::vector<std::vector<std::string>> Rows(const std::string& path, const char* sql) {
    std::vector<std::vector<std::string>> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "rows");
        db.setDatabaseName(QString::fromStdString(path));
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(sql)) << sql;
        while (query.next()) {
            rows.emplace_back();
            for (int i = 0; i < query.record().count(); ++i)
                rows.back().push_back(query.value(i).toString().toStdString());
        }
    }
    QSqlDatabase::removeDatabase("rows");
    return rows;
}

class Store_Test : public ::testing::Test {
  protected:
    // The application has to exist before Init_Store, the first call that needs the SQLite driver.
    // A failed ASSERT here makes googletest skip the test's body.
    void SetUp() override {
        Ensure_App();
        ASSERT_TRUE(Parse_Store("sqlite:" + Folder.File("line.db"), Address, Error)) << Error;
        std::string said;
        ASSERT_TRUE(Init_Store(Address, said, Error)) << Error;
    }

    // A station's run on the store, opened for the job.
    std::unique_ptr<Station_Store> Station_Run(const std::string& name, const Store_Job& job,
                                               Store_Start& start) {
        // The store is returned even when Open fails, since ASSERT cannot be used in a function
        // that returns a value. The EXPECT still marks the test as failed.
        auto store = std::make_unique<Station_Store>(Address, name);
        EXPECT_TRUE(store->Open(job, start, Error)) << Error;
        return store;
    }

    // The unit ends: what became of its number, then its record, as the
    // station settles it.
    static bool Finish(Station_Store& store, Unit_Record record, std::string& error) {
        const std::uint64_t number = std::stoull(record.Serial);
        Serial_Source& serials = store.Serials();
        const bool settled = record.Result == Unit_Result::Pass ? serials.Passed(number, error)
                             : record.Result == Unit_Result::Lost
                                 ? serials.Spent(number, error)
                                 : serials.Hand_Back(number, error);
        return settled && store.Units().Keep(record, error);
    }

    // The number counts as in a unit on that port until Finish settles it. A failed take returns
    // 0, which no series in these tests contains, so the comparison in the caller fails too.
    std::uint64_t Take(Station_Store& store, const std::string& port) {
        std::uint64_t number = 0;
        EXPECT_TRUE(store.Serials().Take(port, number, Error)) << Error;
        return number;
    }

    // The empty day means no lower limit: units of all days are read.
    std::vector<Stored_Unit> Units() {
        std::vector<Stored_Unit> units;
        EXPECT_TRUE(Read_Units(Address, "", units, Error)) << Error;
        return units;
    }

    Temp_Folder Folder;
    Store_Address Address;
    std::string Error;
};

TEST(Store_Address_Test, Names_Are_Read_And_A_Password_Is_Refused_With_Where_It_Goes) {
    struct Case {
        const char* Text;
        Store_Address::Engine Kind;
        const char* Path;
        const char* User;
        const char* Host;
        int Port;
        const char* Database;
    };
    // Port 0 means that the name gave none. For PostgreSQL the host can also come as a parameter,
    // which allows a socket folder: its %2F is decoded, so %2Ftmp%2Fpg is read as /tmp/pg.
    const Case good[] = {
        {"sqlite:line.db", Store_Address::Engine::Sqlite, "line.db", "", "", 0, ""},
        {"sqlite:///var/lib/line.db", Store_Address::Engine::Sqlite, "/var/lib/line.db", "", "", 0,
         ""},
        {"postgresql://db.line/production", Store_Address::Engine::Postgresql, "", "", "db.line", 0,
         "production"},
        {"postgresql://orvane@db.line:5433/production", Store_Address::Engine::Postgresql, "",
         "orvane", "db.line", 5433, "production"},
        {"postgresql://orvane@/production?host=/run/postgresql", Store_Address::Engine::Postgresql,
         "", "orvane", "/run/postgresql", 0, "production"},
        {"postgresql:///line?host=%2Ftmp%2Fpg", Store_Address::Engine::Postgresql, "", "",
         "/tmp/pg", 0, "line"},
    };
    for (const Case& c : good) {
        SCOPED_TRACE(c.Text);
        Store_Address address;
        std::string error;
        ASSERT_TRUE(Parse_Store(c.Text, address, error)) << error;
        EXPECT_EQ(address.Kind, c.Kind);
        EXPECT_EQ(address.Path, c.Path);
        EXPECT_EQ(address.User, c.User);
        EXPECT_EQ(address.Host, c.Host);
        EXPECT_EQ(address.Port, c.Port);
        EXPECT_EQ(address.Database, c.Database);
        // Text keeps the name as it was typed, with any %2F still in it. The store's messages
        // quote this form.
        EXPECT_EQ(address.Text, c.Text);
    }
    // Only a telling part of each message is looked for. A password is refused in both places it
    // could stand, before the host and as a parameter.
    const std::pair<const char*, const char*> bad[] = {
        {"postgresql://orvane:secret@db/line", "holds a password; a password never goes into "
                                               "the store's name (nor onto the command line or "
                                               "into a job file): put it in ~/.pgpass"},
        {"postgresql://orvane@db/line?password=secret", "PGPASSWORD"},
        {"sqlite:", "needs the database file"},
        {"postgresql://db", "no database named"},
        {"postgresql://db:port/line", "the port 'port' is no number from 1 to 65535"},
        {"postgresql://db/line?sslmode=disable", "unknown parameter 'sslmode' (only host)"},
        {"postgresql:///line", "no host named"},
        {"mysql://db/line", "not a station database (sqlite:PATH, or postgresql://"},
    };
    for (const auto& [text, why] : bad) {
        SCOPED_TRACE(text);
        Store_Address address;
        std::string error;
        EXPECT_FALSE(Parse_Store(text, address, error));
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
}

TEST_F(Store_Test, Init_Twice_Changes_Nothing_And_A_Newer_Schema_Is_Refused) {
    std::string said;
    ASSERT_TRUE(Init_Store(Address, said, Error)) << Error;
    EXPECT_EQ(said,
              "the station database " + Address.Text + " has schema 1 already; nothing changed");
    Store_Start start;
    auto store = Station_Run("A", Job_Of(), start);
    EXPECT_EQ(Take(*store, "COM-1"), 1000u);
    // A is closed with 1000 still in its unit, so the next number after the second init has to be
    // 1001. A 1000 there would mean that init had started the series over.
    store.reset();
    ASSERT_TRUE(Init_Store(Address, said, Error)) << Error;
    store = Station_Run("B", Job_Of(), start);
    EXPECT_EQ(Take(*store, "COM-1"), 1001u) << "init again kept the numbers";
    store.reset();

    // One step above the schema this code knows. Init, a station's run and the reading of units
    // must all refuse it, not just the run that would write.
    Poke(Folder.File("line.db"), "UPDATE orvane_schema SET version = 2");
    const std::string newer = "the station database " + Address.Text +
                              " has schema 2, made by a newer ORVANE; this ORVANE knows schema 1";
    EXPECT_FALSE(Init_Store(Address, said, Error));
    // Finding the text at position 0 tests how the message starts, and more may follow it.
    EXPECT_EQ(Error.rfind(newer, 0), 0u) << Error;
    Station_Store refused(Address, "A");
    EXPECT_FALSE(refused.Open(Job_Of(), start, Error));
    EXPECT_EQ(Error.rfind(newer, 0), 0u) << Error;
    std::vector<Stored_Unit> units;
    EXPECT_FALSE(Read_Units(Address, "", units, Error));

    // A file that is not there is not made by a run; one without the schema
    // says how to make it.
    Store_Address missing;
    // Parsing looks at the name alone, so a missing file passes here and is found out by Open.
    // SQLite by default creates a file it is asked to open, hence the check below that none
    // appeared.
    ASSERT_TRUE(Parse_Store("sqlite:" + Folder.File("none.db"), missing, Error));
    Station_Store nowhere(missing, "A");
    EXPECT_FALSE(nowhere.Open(Job_Of(), start, Error));
    EXPECT_NE(Error.find("no such file (orvane-cli store init sqlite:"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("none.db")));
    // SQLite makes the file for this statement, which gives a valid database that belongs to some
    // other program.
    Poke(Folder.File("empty.db"), "CREATE TABLE other (x INTEGER)");
    Store_Address empty;
    ASSERT_TRUE(Parse_Store("sqlite:" + Folder.File("empty.db"), empty, Error));
    Station_Store bare(empty, "A");
    EXPECT_FALSE(bare.Open(Job_Of(), start, Error));
    EXPECT_NE(Error.find("holds no station database yet: make it with orvane-cli store init"),
              std::string::npos)
        << Error;
}

TEST_F(Store_Test, One_Run_Per_Station_Name_And_A_Dead_Stations_Name_Is_Taken_Over) {
    const std::string db = Folder.File("line.db");
    Store_Start start;
    auto a = Station_Run("A", Job_Of(), start);
    EXPECT_EQ(Take(*a, "COM-1"), 1000u);
    // A second run of A, in this process as from another: refused with who
    // holds the name, before it reads or records anything.
    Station_Store again(Address, "A");
    EXPECT_FALSE(again.Open(Job_Of(), start, Error));
    const std::regex said("station A is already running on the station database " + Address.Text +
                          " \\(host (.*), PID ([0-9]+), since "
                          "([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2})\\): "
                          "stop that run, or give this one another --station");
    std::smatch holder;
    ASSERT_TRUE(std::regex_match(Error, holder, said)) << Error;
    EXPECT_EQ(holder[1].str(), QSysInfo::machineHostName().toStdString());
    EXPECT_EQ(holder[2].str(), std::to_string(QCoreApplication::applicationPid()));
    // Another name runs beside it; A's number in its unit is still A's.
    auto b = Station_Run("B", Job_Of(), start);
    EXPECT_EQ(Take(*b, "COM-1"), 1001u);
    ASSERT_TRUE(Finish(*a, Record("COM-1", 1000, Unit_Result::Pass), Error)) << Error;
    EXPECT_EQ(Rows(db, "SELECT station, pid, since FROM orvane_stations ORDER BY station").size(),
              2u);

    // A run that ended lets its name go; a row whose lock nobody holds is of
    // a station that died, and is taken over.
    a.reset();
    EXPECT_EQ(Rows(db, "SELECT station FROM orvane_stations"),
              (std::vector<std::vector<std::string>>{{"B"}}));
    a = Station_Run("A", Job_Of(), start);
    Poke(db, "INSERT INTO orvane_stations VALUES ('C', 'bench-9', 77, "
             "'2026-05-04T08:00:00+02:00', 'a run that died')");
    auto c = Station_Run("C", Job_Of(), start);
    EXPECT_EQ(Rows(db, "SELECT host, pid FROM orvane_stations WHERE station = 'C'"),
              (std::vector<std::vector<std::string>>{
                  {QSysInfo::machineHostName().toStdString(),
                   std::to_string(QCoreApplication::applicationPid())}}));
    a.reset();
    b.reset();
    c.reset();
    EXPECT_TRUE(Rows(db, "SELECT station FROM orvane_stations").empty());

    // A store made before the table of running stations: a run makes it,
    // and so does store init.
    for (bool init : {false, true}) {
        SCOPED_TRACE(init ? "store init" : "a run");
        Poke(db, "DROP TABLE orvane_stations");
        std::string said;
        if (init) {
            ASSERT_TRUE(Init_Store(Address, said, Error)) << Error;
            EXPECT_EQ(said, "the station database " + Address.Text +
                                " has schema 1 already; the table of running stations is added");
        }
        a = Station_Run("A", Job_Of(), start);
        EXPECT_EQ(Rows(db, "SELECT station FROM orvane_stations"),
                  (std::vector<std::vector<std::string>>{{"A"}}));
        a.reset();
    }
}

TEST_F(Store_Test, Two_Stations_Share_The_Numbers_And_A_Failed_Units_Number_Goes_First) {
    Store_Start first, second;
    auto a = Station_Run("A", Job_Of(), first);
    auto b = Station_Run("B", Job_Of(), second);
    EXPECT_TRUE(first.Fresh);
    EXPECT_EQ(Take(*a, "COM-1"), 1000u);
    EXPECT_EQ(Take(*b, "COM-1"), 1001u);
    EXPECT_EQ(Take(*a, "COM-2"), 1002u);
    ASSERT_TRUE(Finish(*a, Record("COM-1", 1000, Unit_Result::Pass), Error)) << Error;
    ASSERT_TRUE(Finish(*b, Record("COM-1", 1001, Unit_Result::Fail), Error)) << Error;
    // The number B's failed unit handed back goes to A's next unit.
    EXPECT_EQ(Take(*a, "COM-1"), 1001u);
    EXPECT_EQ(Take(*b, "COM-1"), 1003u);
    ASSERT_TRUE(Finish(*a, Record("COM-2", 1002, Unit_Result::Stopped), Error)) << Error;
    ASSERT_TRUE(Finish(*a, Record("COM-1", 1001, Unit_Result::Pass), Error)) << Error;
    // B's board goes away in the middle of its unit: 1003 may be in that chip.
    ASSERT_TRUE(Finish(*b, Record("COM-1", 1003, Unit_Result::Lost), Error)) << Error;

    // The units are numbered through the store, whichever station kept them.
    const auto units = Units();
    std::vector<std::tuple<long, std::string, std::string, std::string>> seen;
    for (const Stored_Unit& unit : units)
        seen.emplace_back(unit.Record.Unit, unit.Station, unit.Record.Serial,
                          Result_Text(unit.Record.Result));
    using Row = std::tuple<long, std::string, std::string, std::string>;
    EXPECT_EQ(seen, (std::vector<Row>{Row{1, "A", "1000", "PASS"}, Row{2, "B", "1001", "FAIL"},
                                      Row{3, "A", "1002", "STOPPED"}, Row{4, "A", "1001", "PASS"},
                                      Row{5, "B", "1003", "LOST"}}));
    EXPECT_EQ(units.back().Record.Crc32, "0A1B2C3D over 0000-01A6");

    // A chip that passed on A, put into a socket of B: B's run learns so
    // from the store and leaves it as it is.
    EXPECT_TRUE(b->Serials().Passed_Elsewhere(1001));
    EXPECT_FALSE(b->Serials().Passed_Elsewhere(1002)) << "stopped: not known good";
    EXPECT_FALSE(b->Serials().Passed_Elsewhere(1003)) << "lost: not known good";

    // A station started now knows what passed and goes on from the lowest
    // number handed back.
    Store_Start later;
    auto c = Station_Run("C", Job_Of(), later);
    EXPECT_FALSE(later.Fresh);
    EXPECT_EQ(later.Units, 5);
    EXPECT_EQ(later.Next_Number, 1002u);
    EXPECT_EQ(later.Passed_Serials, (std::vector<std::uint64_t>{1000, 1001}));
    // The lost unit's number is never handed out again.
    EXPECT_EQ(Take(*c, "COM-1"), 1002u);
    EXPECT_EQ(Take(*c, "COM-1"), 1004u);

    std::vector<Yield_Row> yield;
    ASSERT_TRUE(Read_Yield(Address, "", yield, Error)) << Error;
    ASSERT_EQ(yield.size(), 3u);
    EXPECT_EQ(
        (std::tuple{yield[0].Day, yield[0].Station, yield[0].Port, yield[0].Passed,
                    yield[0].Failed}),
        (std::tuple{std::string("2026-05-04"), std::string("A"), std::string("COM-1"), 2L, 0L}));
    // The lost unit is not in the yield.
    EXPECT_EQ((std::tuple{yield[2].Station, yield[2].Passed, yield[2].Failed}),
              (std::tuple{std::string("B"), 0L, 1L}));
    EXPECT_DOUBLE_EQ(yield[2].Yield(), 0.0);
    std::vector<Stored_Unit> none;
    ASSERT_TRUE(Read_Units(Address, "2026-05-05", none, Error)) << Error;
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(Read_Units(Address, "05/04/2026", none, Error));
    EXPECT_EQ(Error, "--since 05/04/2026: a day as YYYY-MM-DD (2026-05-04)");
}

TEST_F(Store_Test, A_Number_Left_In_A_Unit_Is_Never_Handed_Out_Again_And_Listed_As_Aborted) {
    Store_Start start;
    auto a = Station_Run("A", Job_Of(), start);
    EXPECT_EQ(Take(*a, "COM-2"), 1000u);
    // Dropping the store without Finish leaves 1000 marked as in a unit, just as a crash would.
    a.reset(); // station A dies in the middle of the unit
    auto b = Station_Run("B", Job_Of(), start);
    EXPECT_EQ(Take(*b, "COM-1"), 1001u) << "a number that may be in a chip is never reused";
    std::vector<Pending_Number> pending;
    ASSERT_TRUE(Read_Pending(Address, pending, Error)) << Error;
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ((std::tuple{pending[0].Number, pending[0].Station, pending[0].Port}),
              (std::tuple{std::uint64_t{1000}, std::string("A"), std::string("COM-2")}));

    // Station A runs again: the number its last run left in a unit is said,
    // recorded as an aborted unit and never handed out; B's unit under way is
    // not A's to retire.
    struct Listener : Station_Listener {
        // Just the finished units and the notices are gathered, as these are what retiring a
        // number reports. The other calls have to be there because the interface demands them.
        void Board_Ready(const std::string&) override {}
        void Waiting_For_Chip(const std::string&, const std::string&, Socket_Holds,
                              const std::string&) override {}
        void Unit_Finished(const Unit_Record& record) override { Finished.push_back(record); }
        void Board_Lost(const std::string&, const std::string&) override {}
        void Board_Text(const std::string&, const std::string&) override {}
        void Trace(const std::string&, const std::string&) override {}
        void Notice(const std::string& text) override { Notices.push_back(text); }
        std::vector<Unit_Record> Finished;
        std::vector<std::string> Notices;
    } listener;
    // The same name ties this run to what A's last run left behind. Opening alone does not retire
    // the number; Retire_Aborted does that below.
    a = Station_Run("A", Job_Of(), start);
    Station station(listener, a->Units(), {0, start.Units, "Ctrl-C", {}, start.Passed_Serials});
    // The station is given its serial source before Retire_Aborted, which works on the numbers
    // that source left in units.
    station.Use_Serials(a->Serials(), Field);
    ASSERT_TRUE(station.Retire_Aborted(Error)) << Error;
    ASSERT_EQ(listener.Finished.size(), 1u);
    EXPECT_EQ((std::tuple{listener.Finished[0].Serial, listener.Finished[0].Port,
                          listener.Finished[0].Result}),
              (std::tuple{std::string("1000"), std::string("COM-2"), Unit_Result::Aborted}));
    EXPECT_EQ(listener.Notices, (std::vector<std::string>{
                                    "serial 1000 was in a unit on COM-2 when the last run ended: "
                                    "it is not handed out again"}));
    // 1000 was retired and not handed back, and 1001 is still in B's unit, so a new number comes
    // out.
    EXPECT_EQ(Take(*a, "COM-2"), 1002u);
    ASSERT_TRUE(Read_Pending(Address, pending, Error)) << Error;
    std::vector<std::uint64_t> numbers;
    for (const Pending_Number& p : pending)
        numbers.push_back(p.Number);
    // Retiring took 1000 off the pending list. What is left is B's unit from before and the number
    // A took just now.
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1001, 1002}));
    const auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ((std::tuple{units[0].Station, units[0].Record.Serial, units[0].Record.Result}),
              (std::tuple{std::string("A"), std::string("1000"), Unit_Result::Aborted}));

    // A third run of A retires nothing more: 1002 is this run's... until it
    // too ends in the middle of its unit.
    a.reset();
    // The old store was reset first. Assigning straight away would open the new run while the old
    // one was still alive, as the right side is evaluated before the old object is destroyed.
    a = Station_Run("A", Job_Of(), start);
    std::vector<Aborted_Unit> aborted;
    Station second(listener, a->Units(), {0, start.Units, "Ctrl-C", {}, start.Passed_Serials});
    second.Use_Serials(a->Serials(), Field);
    ASSERT_TRUE(second.Retire_Aborted(Error)) << Error;
    // The listener is shared by both stations and already holds 1000, so the new unit is the last
    // one. B's 1001 still has no record, which leaves two units in the store.
    EXPECT_EQ(listener.Finished.back().Serial, "1002");
    EXPECT_EQ(Units().size(), 2u);
}

// A store changed outside ORVANE (a passed number set free, the next number
// set back): the take is refused with both facts, in the transaction that
// would have taken it, and nothing is taken.
TEST_F(Store_Test, A_Number_A_Unit_Holds_In_A_Chip_Is_Never_Taken_Whatever_The_Rows_Say) {
    struct Case {
        const char* Name;
        std::vector<const char*> Edits;
        std::string Refused; // after the store's name
    };
    const Case cases[] = {
        {"a passed number set free",
         {"UPDATE orvane_serials SET state = 'free' WHERE number = 1000"},
         " says serial 1000 is free, but unit 1 lists 1000 as PASS"},
        {"a lost number set free",
         {"UPDATE orvane_serials SET state = 'free' WHERE number = 1001"},
         " says serial 1001 is free, but unit 2 lists 1001 as LOST"},
        {"the next number set back onto a passed one",
         {"UPDATE orvane_series SET next_number = 1000"},
         " says the next new serial number is 1000, but unit 1 lists 1000 as PASS"},
        {"the next number set back onto one taken before, its unit gone",
         {"DELETE FROM orvane_units WHERE unit = 3", "UPDATE orvane_series SET next_number = 1002"},
         " says the next new serial number is 1002, but 1002 was taken before (it is passed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // 1000 passed, 1001 lost, 1002 passed: no number is free.
        const std::string file = Folder.File(std::string(c.Name) + ".db");
        std::string said;
        ASSERT_TRUE(Parse_Store("sqlite:" + file, Address, Error)) << Error;
        ASSERT_TRUE(Init_Store(Address, said, Error)) << Error;
        Store_Start start;
        auto a = Station_Run("A", Job_Of(), start);
        for (const Unit_Result result : {Unit_Result::Pass, Unit_Result::Lost, Unit_Result::Pass})
            ASSERT_TRUE(Finish(*a, Record("COM-1", Take(*a, "COM-1"), result), Error)) << Error;
        a.reset();
        for (const char* edit : c.Edits)
            Poke(file, edit);
        auto b = Station_Run("B", Job_Of(), start);
        std::uint64_t number = 0;
        EXPECT_FALSE(b->Serials().Take("COM-1", number, Error));
        EXPECT_EQ(Error, "no serial number for the unit on COM-1: the station database " +
                             Address.Text + c.Refused +
                             ": it is not handed out again (the store's serial numbers were "
                             "changed outside ORVANE)");
        std::vector<Pending_Number> pending;
        ASSERT_TRUE(Read_Pending(Address, pending, Error)) << Error;
        EXPECT_TRUE(pending.empty()) << "nothing taken";
    }
}

TEST_F(Store_Test, A_Run_Of_Another_Job_On_The_Same_Field_Is_Refused) {
    Store_Start start;
    auto a = Station_Run("A", Job_Of(0x1A2B3C4D), start);
    a.reset();
    for (const Store_Job& other : {Job_Of(0x99999999), Job_Of(0x1A2B3C4D, "AT89S51")}) {
        SCOPED_TRACE(other.Chip);
        Station_Store refused(Address, "B");
        EXPECT_FALSE(refused.Open(other, start, Error));
        EXPECT_NE(Error.find(Address.Text + " keeps the serial numbers 0x1FF0:4:1000:1:be for the "
                                            "AT89S52 with the image of CRC-32 1A2B3C4D over "
                                            "0000-1FFF (a job "
                                            "recorded by station A on "),
                  std::string::npos)
            << Error;
        EXPECT_NE(Error.find("run that job, or give another --serial for a new series"),
                  std::string::npos);
    }
    // Another field is another series, numbered from its own start.
    Store_Job other = Job_Of(0x99999999);
    other.Field.Start = 5000;
    Store_Start fresh;
    auto b = Station_Run("B", other, fresh);
    EXPECT_TRUE(fresh.Fresh);
    EXPECT_EQ(Take(*b, "COM-1"), 5000u);
}

// Two threads stand for two stations, each with its own store on the one file. Both take, settle
// and record as fast as they can, so their transactions collide.
TEST_F(Store_Test, Stations_Taking_At_Once_Never_Take_The_Same_Number) {
    constexpr int Each = 40;
    std::vector<std::uint64_t> taken[2];
    // One string for each thread, so neither writes where the other does. They are read after the
    // join.
    std::string errors[2];
    std::vector<std::thread> threads;
    for (int s = 0; s < 2; ++s)
        threads.emplace_back([&, s] {
            // The store is made inside the thread because a Qt database connection may be used
            // only by the thread that created it.
            Store_Start start;
            Station_Store store(Address, s ? "B" : "A");
            if (!store.Open(Job_Of(), start, errors[s])) return;
            for (int i = 0; i < Each; ++i) {
                std::uint64_t number = 0;
                // On an error the thread just ends, and the text left in its string fails the test
                // after the join.
                if (!store.Serials().Take("COM-1", number, errors[s])) return;
                taken[s].push_back(number);
                // Every third unit fails: its number goes back for anyone.
                Unit_Record record =
                    Record("COM-1", number, i % 3 ? Unit_Result::Pass : Unit_Result::Fail);
                // Settling before the next take means that a station has at most one number in
                // hand, which the last check relies on.
                if (!Finish(store, record, errors[s])) return;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // An empty string shows that the station got through all its 40 units, so the count below can
    // be exact.
    ASSERT_EQ(errors[0], "");
    ASSERT_EQ(errors[1], "");
    // A multiset keeps a serial that passed twice, where a set would hide the very fault looked
    // for.
    std::multiset<std::string> passed;
    for (const Stored_Unit& unit : Units())
        if (unit.Record.Result == Unit_Result::Pass) passed.insert(unit.Record.Serial);
    // Units 0, 3 and so on to 39 fail, which is (40 + 2) / 3 = 14 for each station. That leaves 26
    // passes each and 52 together.
    EXPECT_EQ(passed.size(), 2u * (Each - (Each + 2) / 3));
    for (const std::string& number : passed)
        EXPECT_EQ(passed.count(number), 1u) << number << " passed twice";
    // Handed-back numbers were taken again before new ones: the passed
    // numbers run without a gap bar the few still handed back at the end.
    const auto highest = std::stoull(*std::max_element(
        passed.begin(), passed.end(), [](const std::string& x, const std::string& y) {
            // The serials are text, and text order would put 999 above 1000, so they are compared
            // as numbers.
            return std::stoull(x) < std::stoull(y);
        }));
    // A new number is given out only when none is waiting to be reused. At that moment the numbers
    // that have not passed are those in hand, at most one for each station, hence the 2. With 52
    // passes the highest may be 1053.
    EXPECT_LE(highest - 1000 + 1, passed.size() + 2);
}

} // namespace
} // namespace orvane::store
