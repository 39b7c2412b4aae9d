#pragma once
// Inside the database gateway (DatabaseUtil's sources only): the open store and its write
// transaction.
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "serial_worker.h"
#include "store/project_search_index.h"
#include "store/sqlite.h"
#include "store/wal_checkpointer.h"

namespace app {

class ProjectWatch;

namespace database_store {

struct DatabaseStore {
    SqliteDatabase db;
    QString file;
    uint64_t generation = 0;  // tells this opening from a later one
    // Declared after db, so they end first: the disk work finishes what it was given, then the
    // checkpointer lets its pin go and copies the log back.
    std::unique_ptr<WalCheckpointer> checkpointer;
    std::unique_ptr<SerialWorker> diskWork;
    // Projects whose rows the running write transaction touched; their watches hear after commit.
    std::set<int64_t> changedProjects;
    // The list's filters and folded texts in memory; read on the first search or count.
    ProjectSearchIndex searchIndex;
};

std::unique_ptr<DatabaseStore>& openStore();
// The open store; throws DatabaseError when there is none.
DatabaseStore& store();
SqliteDatabase& db();
// The store of `generation`, when it is still the open one.
DatabaseStore* storeOfGeneration(uint64_t generation);
std::multimap<int64_t, ProjectWatch*>& watches();

// A write transaction that tells the watches about the projects it changed once it commits. One
// begun inside another joins it as a savepoint: its changes commit with the outer transaction, or
// are undone alone when it ends without committing.
class WriteTransaction {
public:
    WriteTransaction();
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

private:
    DatabaseStore& store_;
    const bool nested_;
    std::optional<SqliteTransaction> transaction_;
    bool committed_ = false;
};

}  // namespace database_store
}  // namespace app
