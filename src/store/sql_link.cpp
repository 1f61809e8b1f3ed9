/*
 * Owns one database connection and the thread it lives on. Run queues a piece of work, Loop takes
 * it off the queue and executes it, and the caller sleeps until it is done. Connect and the
 * destructor go through Run themselves, whereas the statement, transaction and schema methods
 * touch the connection directly and so must be called from inside such work. Failures become one
 * line of text, and the last one is kept so that a later Begin on a closed connection can repeat
 * it.
 */
#include "store/sql_link.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>

#include <atomic>
#include <filesystem>
#include <future>

namespace orvane::store {

namespace {

// Qt replaces a connection when another is added under its name, so each link needs its own. The
// counter is atomic because links may be made on different threads.
QString Next_Connection_Name() {
    static std::atomic<int> count{0};
    return QString("orvane-store-%1").arg(++count);
}

// libpq waits this long for a server that does not answer, and notices a
// connection whose far end is gone within about half a minute.
constexpr const char* Postgresql_Options =
    "connect_timeout=10;keepalives=1;keepalives_idle=10;keepalives_interval=5;"
    "keepalives_count=3;application_name=orvane";

} // namespace

std::string Store_Words(const Store_Address& address) {
    return "the station database " + address.Text;
}

// The thread starts running Loop at once, so Thread_ has to stay the last member declared: the
// mutex, the condition and the queue must exist before it.
Sql_Link::Sql_Link(Store_Address address)
    : Address_(std::move(address)), Connection_Name_(Next_Connection_Name()),
      Thread_([this] { Loop(); }) {}

Sql_Link::~Sql_Link() {
    // Closed on the link's thread, where the connection was made. Db_ is emptied before
    // removeDatabase because Qt wants no live copy of a connection it removes.
    Run([this] {
        if (Db_.isOpen()) Db_.close();
        Db_ = QSqlDatabase();
        if (QSqlDatabase::contains(Connection_Name_))
            QSqlDatabase::removeDatabase(Connection_Name_);
    });
    {
        std::lock_guard lock(Mutex_);
        Ending_ = true;
    }
    Wake_.notify_all();
    Thread_.join();
}

void Sql_Link::Loop() {
    while (true) {
        std::function<void()> work;
        {
            std::unique_lock lock(Mutex_);
            Wake_.wait(lock, [this] { return Ending_ || !Work_.empty(); });
            // Ending_ alone does not stop the loop: work still queued is run first, and the thread
            // ends once nothing is left.
            if (Work_.empty()) return;
            work = std::move(Work_.front());
            Work_.pop_front();
        }
        // Runs with the mutex free, so other threads can queue work during a long statement.
        work();
    }
}

// Capturing by reference holds good because this call does not return before the work has
// finished. Never call it from work already on the link's thread: it would wait for itself
// forever. The work must not throw either, as an exception leaving Loop ends the program.
void Sql_Link::Run(const std::function<void()>& work) {
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(Mutex_);
        Work_.push_back([&] {
            work();
            done.set_value();
        });
    }
    Wake_.notify_all();
    finished.wait();
}

std::string Sql_Link::Failure_Text(const QSqlError& failure) const {
    QString text = failure.databaseText().trimmed();
    if (text.isEmpty()) text = failure.driverText().trimmed();
    if (text.isEmpty()) text = failure.text().trimmed();
    // The driver adds the SQL state in brackets, empty when there is none.
    static const QRegularExpression state(R"(\s*\(\w{0,5}\)$)");
    // For example "relation missing (42P01)" becomes "relation missing".
    text.remove(state);
    QStringList lines;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        // libpq's guess after its own words adds nothing a person can use.
        if (line.trimmed().startsWith("This probably means")) break;
        QString trimmed = line.trimmed();
        trimmed.remove(QRegularExpression("^(FATAL|ERROR):\\s+"));
        if (!trimmed.isEmpty()) lines << trimmed;
    }
    return lines.join("; ").toStdString();
}

std::string Sql_Link::Failed(const std::string& what, const QSqlError& failure) const {
    const std::string text = Failure_Text(failure);
    // A lost connection does not always show in the error's type or in isOpen, so the wording of
    // the server and of libpq is searched too.
    if (!Db_.isOpen() || failure.type() == QSqlError::ConnectionError ||
        text.find("server closed the connection") != std::string::npos ||
        text.find("terminating connection") != std::string::npos ||
        text.find("no connection to the server") != std::string::npos)
        return Store_Words(Address_) + " can't be reached (" + what + "): " + text +
               "; start the station again once it is back";
    return Store_Words(Address_) + ": " + what + " failed: " + text;
}

bool Sql_Link::Connect(bool create, std::string& error) {
    bool ok = false;
    Run([&] {
        const bool sqlite = Address_.Kind == Store_Address::Engine::Sqlite;
        const char* driver = sqlite ? "QSQLITE" : "QPSQL";
        if (!QSqlDatabase::isDriverAvailable(driver)) {
            error = Store_Words(Address_) + " can't be opened: Qt's " + driver +
                    " driver is not installed (Debian: " +
                    (sqlite ? "libqt6sql6-sqlite" : "libqt6sql6-psql") + ")";
            return;
        }
        // The returns below leave this connection registered but unopened; the destructor removes
        // it.
        Db_ = QSqlDatabase::addDatabase(driver, Connection_Name_);
        if (sqlite) {
            // With an error code the filesystem calls report instead of throwing, which on this
            // thread would end the program.
            std::error_code ignored;
            namespace fs = std::filesystem;
            if (fs::is_directory(Address_.Path, ignored)) {
                error = Address_.Path + ": is a folder, not a station database";
                return;
            }
            // Checked here because SQLite would otherwise create the missing file when it opens
            // it.
            if (!create && !fs::exists(Address_.Path, ignored)) {
                error = Address_.Path + ": no such file (orvane-cli store init " + Address_.Text +
                        " makes the station database)";
                return;
            }
            // Made absolute first: the parent of a bare "line.db" is an empty path, which would
            // not count as a folder.
            const fs::path folder = fs::absolute(Address_.Path, ignored).parent_path();
            if (!fs::is_directory(folder, ignored)) {
                error = Address_.Path + ": the folder " + folder.string() + " does not exist";
                return;
            }
            Db_.setDatabaseName(QString::fromStdString(Address_.Path));
            // Another station's transaction is waited for, not failed.
            Db_.setConnectOptions("QSQLITE_BUSY_TIMEOUT=15000");
        } else {
            Db_.setHostName(QString::fromStdString(Address_.Host));
            // Port 0 and an empty user mean "not given" and leave the driver's defaults.
            if (Address_.Port) Db_.setPort(Address_.Port);
            if (!Address_.User.empty()) Db_.setUserName(QString::fromStdString(Address_.User));
            Db_.setDatabaseName(QString::fromStdString(Address_.Database));
            Db_.setConnectOptions(Postgresql_Options);
        }
        if (!Db_.open()) {
            error = Store_Words(Address_) + " can't be reached: " + Failure_Text(Db_.lastError());
            return;
        }
        ok = true;
    });
    return ok;
}

void Sql_Link::Mark_Kept() {
    if (Address_.Kind != Store_Address::Engine::Sqlite) return;
    std::string ignored;
    Mark_.Take(Address_.Path, Kept_As::Station_Database, false, ignored);
}

bool Sql_Link::Exec(QSqlQuery& query, const char* sql, std::initializer_list<QVariant> values,
                    const std::string& what, std::string& error) {
    // A fresh query drops whatever result the caller's object still held, so read the rows before
    // reusing it.
    query = QSqlQuery(Db_);
    // A statement without values runs as it is (PostgreSQL prepares no
    // CREATE TABLE).
    bool ok = values.size() == 0 ? query.exec(QString::fromUtf8(sql))
                                 : query.prepare(QString::fromUtf8(sql));
    if (ok && values.size() > 0) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) error = Last_Failure_ = Failed(what, query.lastError());
    return ok;
}

bool Sql_Link::Begin(std::string& error) {
    // A connection the server closed stays closed: said as the first failure
    // said it.
    if (!Db_.isOpen()) {
        // Last_Failure_ is empty when no statement, begin or commit has failed yet; then the text
        // is made from the connection's own last error.
        error = Last_Failure_.empty() ? Failed("a transaction", Db_.lastError()) : Last_Failure_;
        return false;
    }
    if (Db_.transaction()) return true;
    error = Last_Failure_ = Failed("a transaction", Db_.lastError());
    return false;
}

bool Sql_Link::Commit(std::string& error) {
    if (Db_.commit()) return true;
    // The text is taken before the rollback, which could replace the connection's last error.
    // Callers need not roll back after a failed commit.
    error = Last_Failure_ = Failed("committing the change", Db_.lastError());
    Roll_Back();
    return false;
}

void Sql_Link::Roll_Back() {
    if (Db_.isOpen()) Db_.rollback();
}

bool Sql_Link::Schema_Of(int& version, std::string& error) {
    version = 0;
    if (!Db_.tables().contains("orvane_schema", Qt::CaseInsensitive)) {
        const QSqlError failure = Db_.lastError();
        // A lost connection also lists no tables; a valid error on a closed connection tells it
        // from a store without a schema, which is a success with version 0.
        if (failure.isValid() && !Db_.isOpen()) {
            error = Store_Words(Address_) + " can't be read: " + Failure_Text(failure);
            return false;
        }
        return true;
    }
    QSqlQuery query;
    if (!Exec(query, "SELECT version FROM orvane_schema", {}, "reading its schema", error))
        return false;
    if (!query.next()) {
        error = Store_Words(Address_) +
                ": its table orvane_schema is empty: not a station database "
                "of ORVANE";
        return false;
    }
    version = query.value(0).toInt();
    // Text that is no number reads as 0 and is refused here too. A version newer than
    // Schema_Version passes, so the caller has to compare.
    if (version < 1) {
        error = Store_Words(Address_) + ": schema " + std::to_string(version) +
                " is no schema of ORVANE's station database";
        return false;
    }
    return true;
}

} // namespace orvane::store
