#pragma once
// What the project list filters and searches on, held in memory for every project: its owner,
// scene, the three times and its case-folded name and summary (UTF-8, in one arena; the name's
// folded copy as stored, the summary folded when read). A keyword's count and its pages pass over it at memory speed
// instead of reading every row's texts from the file, and no index of the texts is needed.
//
// It follows the database through one connection: the rows that connection changes are read
// again after each commit (`markChanged` from the update hook, then `sync`), and when another
// connection wrote the file (its data version moved on) everything is read afresh.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sqlite.h"

namespace app {

class RowReader;

// `utf8` under the search's case folding (DatabaseSchema::foldCase), byte for byte the same, but
// without converting the whole text: ASCII and CJK are folded in place, any other code point
// once into `memo`.
std::string foldCaseUtf8(std::string_view utf8, std::unordered_map<char32_t, std::string>& memo);

// True when `needle` occurs in `haystack`, byte for byte (memmem's answer, faster on long texts).
bool containsBytes(const char* haystack, size_t haystackBytes, const char* needle, size_t needleBytes);

// The folded texts' block: one anonymous mapping that grows without copying (the kernel moves
// its pages) and asks for huge pages. First touching tens of MB in small pages cost more than
// reading the rows that fill them.
class TextArena {
public:
    TextArena() = default;
    TextArena(TextArena&& other) noexcept { swap(other); }
    TextArena& operator=(TextArena&& other) noexcept {
        swap(other);
        return *this;
    }
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    ~TextArena();

    const char* data() const { return data_; }
    size_t size() const { return size_; }
    // Makes room for `bytes` in all without moving again; throws std::bad_alloc.
    void reserve(size_t bytes);
    void append(std::string_view bytes);
    // Empties the block, keeping its memory.
    void clear() { size_ = 0; }
    void swap(TextArena& other) noexcept;

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

class ProjectSearchIndex {
public:
    // The list's filters: `scene` "all" for every scene, `userId` empty for every user, `keyword`
    // empty for no keyword (not yet folded; folded here as the stored texts are).
    struct Filter {
        QString keyword;
        QString scene;
        QString userId;
    };

    // Reads every project row of `db`.
    void load(SqliteDatabase& db);
    bool isLoaded() const { return loaded_; }
    // A project row that `db` inserted, changed or deleted (the update hook); read again by sync.
    // Nothing to note before the first load, which reads every row.
    void markChanged(int64_t id) {
        if (loaded_) changed_.insert(id);
    }
    // Brings the index up to date with what `db` has committed: false (and nothing read) while
    // `db` is inside a transaction, whose changes may still be rolled back.
    bool sync(SqliteDatabase& db);

    // How many projects pass the filter, a keyword matching the name or the summary.
    int64_t count(const Filter& filter) const;
    // The ids of one page of projects that pass the filter, a keyword matching the name only,
    // in the order of `timeSort` ("createTime", "lastOpenTime", else updateTime) and then the id.
    std::vector<int64_t> page(const Filter& filter, bool isDesc, int64_t offset, const QString& timeSort,
                              int pageSize) const;

    // Benchmarks and tests: the arena's bytes, the projects held, how often all were read.
    size_t textBytes() const { return arena_.size(); }
    size_t size() const { return entries_.size(); }
    int loads() const { return loads_; }
    // The same for the index of the store's own connection (DatabaseUtil's).
    static int storeLoads();

private:
    struct Entry {
        int64_t id = 0;
        int64_t times[3] = {0, 0, 0};  // createTime, updateTime, lastOpenTime
        size_t text = 0;               // offset in the arena: folded name, 0xFF, folded summary
        uint32_t nameBytes = 0;
        uint32_t textBytes = 0;
        uint32_t user = 0;   // index in users_
        uint32_t scene = 0;  // index in scenes_
    };
    // A filter resolved to the index's own numbers; nothing when no project can pass it.
    struct Resolved {
        std::optional<uint32_t> user;
        std::optional<uint32_t> scene;
        std::string needle;
    };
    std::optional<Resolved> resolve(const Filter& filter) const;
    bool passes(const Entry& e, const Resolved& r) const {
        return (!r.user || e.user == *r.user) && (!r.scene || e.scene == *r.scene);
    }

    static int64_t dataVersion(SqliteDatabase& db);
    // Takes the row into the index (a deleted project leaves it).
    void put(const RowReader& row);
    void remove(int64_t id);
    void compactIfWasteful();

    bool loaded_ = false;
    int loads_ = 0;
    int64_t dataVersion_ = 0;
    std::vector<Entry> entries_;  // by id; projects marked deleted are left out
    TextArena arena_;
    size_t garbage_ = 0;  // arena bytes that no entry uses any more
    // Owners and scenes by number.
    struct Names {
        std::vector<std::string> byNumber;
        std::unordered_map<std::string, uint32_t> numbers;
        uint32_t intern(std::string_view name);
        std::optional<uint32_t> find(const std::string& name) const;
    };
    Names users_;
    Names scenes_;
    std::unordered_set<int64_t> changed_;
    std::unordered_map<char32_t, std::string> foldedCodePoints_;
};

}  // namespace app
