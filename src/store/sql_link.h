#pragma once
// A connection to a station database on a thread of its own. Qt's SQL
// connections belong to the thread that made them, and a station's boards
// each run on a thread of theirs: every statement goes through this one
// thread, one piece of work at a time, in the order they were asked for.

#include "base/file_mark.h"
#include "store/store_address.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

namespace orvane::store {

// The newest schema this program makes and uses.
inline constexpr int Schema_Version = 1;

class Sql_Link {
  public:
    explicit Sql_Link(Store_Address address);
    ~Sql_Link();
    Sql_Link(const Sql_Link&) = delete;
    Sql_Link& operator=(const Sql_Link&) = delete;

    // Opens the connection. `create`: an SQLite file that is not there is
    // made (store init); else it is refused. False with why.
    bool Connect(bool create, std::string& error);
    // A station that runs on an SQLite file marks it as its station database
    // while the link lives, so nothing replaces it, nor its journals beside
    // it, under any name. A file the system can't mark is only guarded less.
    void Mark_Kept();
    // Runs `work` on the link's thread and waits for it.
    void Run(const std::function<void()>& work);

    // On the link's thread only: one statement with its values bound in
    // order. False with the database's own words in `error`, after `what`.
    bool Exec(QSqlQuery& query, const char* sql, std::initializer_list<QVariant> values,
              const std::string& what, std::string& error);
    bool Begin(std::string& error);
    bool Commit(std::string& error);
    void Roll_Back();
    // Whether the ORVANE schema is there, and its version (0: none). False
    // with why when it could not be read.
    bool Schema_Of(int& version, std::string& error);
    // The database's text of a failure, on one line.
    std::string Failure_Text(const QSqlError& failure) const;
    // What a person reads when `what` failed so: a lost connection as such.
    std::string Failed(const std::string& what, const QSqlError& failure) const;

    QSqlDatabase& Database() { return Db_; }
    const Store_Address& Address() const { return Address_; }

  private:
    void Loop();

    const Store_Address Address_;
    const QString Connection_Name_;
    QSqlDatabase Db_; // on the link's thread only
    std::string Last_Failure_;
    File_Mark Mark_;
    std::mutex Mutex_;
    std::condition_variable Wake_;
    std::deque<std::function<void()>> Work_;
    bool Ending_ = false;
    std::thread Thread_;
};

// "the station database sqlite:line.db" as errors name it.
std::string Store_Words(const Store_Address& address);

} // namespace orvane::store
