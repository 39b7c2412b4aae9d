#include "database_store.h"

#include <QFuture>
#include <QPointer>

#include "database_util.h"

namespace app::database_store {

std::unique_ptr<DatabaseStore>& openStore() {
    static std::unique_ptr<DatabaseStore> store;
    return store;
}

DatabaseStore& store() {
    auto& s = openStore();
    if (!s) throw DatabaseError("the database is not open");
    return *s;
}

SqliteDatabase& db() { return store().db; }

DatabaseStore* storeOfGeneration(uint64_t generation) {
    auto& s = openStore();
    return s && s->generation == generation ? s.get() : nullptr;
}

std::multimap<int64_t, ProjectWatch*>& watches() {
    // Never destroyed: a watch held by a controller that lives for the process (the project list's)
    // is deleted among the static destructors, possibly after this map's would have run.
    static auto* all = new std::multimap<int64_t, ProjectWatch*>;
    return *all;
}

namespace {

void notifyWatches(const std::set<int64_t>& projectIds) {
    for (int64_t id : projectIds) {
        auto [first, last] = watches().equal_range(id);
        for (auto it = first; it != last; ++it) {
            QPointer<ProjectWatch> watch(it->second);
            QMetaObject::invokeMethod(
                watch.data(),
                [watch] {
                    if (watch) watch->refresh(false);
                },
                Qt::QueuedConnection);
        }
    }
}

}  // namespace

WriteTransaction::WriteTransaction() : store_(store()), nested_(store_.db.inTransaction()) {
    if (nested_) {
        store_.db.exec("SAVEPOINT \"nested_write\"");
        return;
    }
    // Until the log has its header no commit here may begin it (it would flush the header on the
    // event loop): the checkpointer's thread writes first, moments after the opening.
    QFuture<void> ready = store_.checkpointer->ready();
    if (!ready.isFinished()) ready.waitForFinished();
    transaction_.emplace(store_.db);
    store_.changedProjects.clear();
}

WriteTransaction::~WriteTransaction() {
    if (committed_) return;
    if (!nested_) {
        store_.changedProjects.clear();
        return;
    }
    try {
        store_.db.exec("ROLLBACK TO \"nested_write\"; RELEASE \"nested_write\"");
    } catch (const SqliteError&) {
        // The outer transaction is gone already.
    }
}

void WriteTransaction::commit() {
    if (nested_) {
        store_.db.exec("RELEASE \"nested_write\"");
        committed_ = true;
        return;
    }
    transaction_->commit();
    committed_ = true;
    store_.checkpointer->nudge();
    std::set<int64_t> changed;
    changed.swap(store_.changedProjects);
    notifyWatches(changed);
}

}  // namespace app::database_store
