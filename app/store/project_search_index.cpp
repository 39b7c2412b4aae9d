/*
 * Keeps an in-memory copy of the undeleted ProjectInfo rows so the project list can be counted and
 * paged without SQL. Entries stay sorted by id, each pointing at its folded name and folded
 * summary in one memory-mapped TextArena. Users and scenes are interned to numbers that a filter
 * resolves once. sync reloads everything when data_version has moved and otherwise rereads only
 * the ids in changed_. count searches names and summaries and page searches names only, ordering
 * hits by the chosen time, then id.
 */
#include "project_search_index.h"

#include <sqlite3.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "database_schema.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace app {
namespace {

// Column order fixes the indices put and timeColumn use: 0 id, 1 deleted, 2 userId, 3 scene, 4 to
// 6 the three times, 7 folded name, 8 summary.
constexpr const char* kSelect =
    "SELECT \"id\", \"deleted\", \"userId\", \"scene\", \"createTime\", \"updateTime\", \"lastOpenTime\", "
    "\"fileNameFolded\", \"summary\" FROM \"ProjectInfo\"";
// Never part of valid UTF-8, so a keyword never matches across the end of the name.
constexpr char kSeparator = '\xFF';

}  // namespace

// A statement of its own on the connection, read column by column as stored (the wrapper's
// statements hand texts out as QString only).
class RowReader {
public:
    RowReader(SqliteDatabase& db, const std::string& sql) : db_(db) {
        const int rc = sqlite3_prepare_v2(db.handle(), sql.c_str(), int(sql.size()), &stmt_, nullptr);
        if (rc != SQLITE_OK) db.fail("prepare", rc);
    }
    ~RowReader() { sqlite3_finalize(stmt_); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    void bind(int index, int64_t value) {
        // Resetting first lets one statement be stepped again for each id that sync binds.
        sqlite3_reset(stmt_);
        const int rc = sqlite3_bind_int64(stmt_, index, value);
        if (rc != SQLITE_OK) db_.fail("bind", rc);
    }
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        db_.fail("step", rc);
    }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string_view bytes(int column) const {
        // The view points into SQLite's own buffer and stays valid only until the next step, reset
        // or finalize; NULL gives an empty view.
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return text ? std::string_view(text, size_t(sqlite3_column_bytes(stmt_, column))) : std::string_view();
    }

private:
    SqliteDatabase& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

namespace {

// Indices into Entry::times in kSelect's order; like sortColumn, any other value means updateTime.
int timeColumn(const QString& timeSort) {
    if (timeSort == QStringLiteral("createTime")) return 0;
    if (timeSort == QStringLiteral("lastOpenTime")) return 2;
    return 1;
}

}  // namespace

// A plain byte search that screens each position on its first and last byte before comparing the
// middle. Example: needle abc in xxabcx has 4 positions; only position 2 has a there and c two
// bytes on, and its middle b matches.
bool containsBytes(const char* haystack, size_t haystackBytes, const char* needle, size_t needleBytes) {
    if (needleBytes == 0) return true;
    if (needleBytes > haystackBytes) return false;
    if (needleBytes == 1) return std::memchr(haystack, needle[0], haystackBytes) != nullptr;
    const size_t positions = haystackBytes - needleBytes + 1;
    const char first = needle[0];
    const char last = needle[needleBytes - 1];
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen positions at a time: those whose first and last bytes both fit are compared in full.
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i lasts = _mm_set1_epi8(last);
    // i + 16 <= positions keeps the second load, which ends at i + needleBytes + 14, inside the
    // haystack; bit k of the mask stands for position i + k, and the scalar loop finishes the
    // positions left.
    for (; i + 16 <= positions; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i + needleBytes - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts))));
        while (mask) {
            const size_t at = i + size_t(__builtin_ctz(mask));
            if (std::memcmp(haystack + at + 1, needle + 1, needleBytes - 2) == 0) return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < positions; ++i)
        if (haystack[i] == first && haystack[i + needleBytes - 1] == last &&
            std::memcmp(haystack + i + 1, needle + 1, needleBytes - 2) == 0)
            return true;
    return false;
}

namespace {

// Code points without a case mapping that CJK text is made of: general punctuation, CJK radicals
// and symbols, kana, bopomofo, ideographs and Hangul syllables. They fold to themselves.
bool isUncased(char32_t c) {
    // Code points in these ranges are copied as they stand, skipping the memo and the general
    // fold.
    return (c >= 0x2000 && c <= 0x206F) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3);
}

}  // namespace

// ASCII capitals are lowered in place, so AbC becomes abc. Any other code point is decoded and
// checked, and one malformed sequence sends the whole text through DatabaseSchema::foldCase
// instead. Valid code points outside isUncased are folded once through that function and cached in
// memo, which the caller keeps across rows.
std::string foldCaseUtf8(std::string_view utf8, std::unordered_map<char32_t, std::string>& memo) {
    std::string out;
    out.reserve(utf8.size());
    const auto* begin = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* p = begin;
    const auto* end = p + utf8.size();
    // Bytes that fold to themselves are copied a run at a time.
    const unsigned char* run = p;
    auto flush = [&](const unsigned char* upTo) { out.append(reinterpret_cast<const char*>(run), size_t(upTo - run)); };
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            if (b >= 'A' && b <= 'Z') {
                flush(p);
                out.push_back(char(b - 'A' + 'a'));
                run = p + 1;
            }
            ++p;
            continue;
        }
        // One well-formed sequence (no overlong form, surrogate or value past U+10FFFF), else
        // the whole text goes the general way, which treats malformed bytes as the SQL does.
        int length = 0;
        char32_t c = 0;
        // Lead bytes C0, C1, above F4 or a stray continuation byte leave length 0, which counts as
        // malformed; C2 to DF cannot start an overlong form, so length 2 needs no range test
        // below.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
        }
        // A sequence cut off by the end of the text is malformed too.
        bool wellFormed = length > 0 && end - p >= length;
        for (int i = 1; wellFormed && i < length; ++i) {
            wellFormed = (p[i] & 0xC0) == 0x80;
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (wellFormed)
            wellFormed = (length == 3 && c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) ||
                         (length == 4 && c >= 0x10000 && c <= 0x10FFFF) || length == 2;
        if (!wellFormed)
            return DatabaseSchema::foldCase(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).toStdString();
        if (!isUncased(c)) {
            // Folding goes code point by code point: each is folded once the general way.
            auto [it, added] = memo.try_emplace(c);
            if (added) it->second = DatabaseSchema::foldCase(QString::fromUcs4(&c, 1)).toStdString();
            flush(p);
            out.append(it->second);
            run = p + length;
        }
        p += length;
    }
    flush(end);
    return out;
}

TextArena::~TextArena() {
    if (data_) munmap(data_, capacity_);
}

void TextArena::swap(TextArena& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
}

void TextArena::reserve(size_t bytes) {
    // Example: asking for 3,000,000 bytes maps 4,194,304, the next multiple of 2 MiB; an existing
    // block grows through mremap and may move, so pointers into it do not survive.
    if (bytes <= capacity_) return;
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t capacity = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = data_ ? mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                        : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    // Only a hint: where the system gives no huge pages the block works the same.
    madvise(block, capacity, MADV_HUGEPAGE);
    data_ = static_cast<char*>(block);
    capacity_ = capacity;
}

void TextArena::append(std::string_view bytes) {
    if (bytes.empty()) return;
    // Growth at least doubles the capacity; an empty append never reserves, so a fresh arena's
    // data_ stays null until it receives bytes.
    if (bytes.size() > capacity_ - size_) reserve(std::max(capacity_ * 2, size_ + bytes.size()));
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

uint32_t ProjectSearchIndex::Names::intern(std::string_view name) {
    // Numbers go out in first-seen order, 0, 1, 2, and byNumber[n] is the name numbered n; a
    // repeated name gets its old number.
    auto [it, added] = numbers.try_emplace(std::string(name), uint32_t(byNumber.size()));
    if (added) byNumber.emplace_back(name);
    return it->second;
}

std::optional<uint32_t> ProjectSearchIndex::Names::find(const std::string& name) const {
    auto it = numbers.find(name);
    if (it == numbers.end()) return std::nullopt;
    return it->second;
}

int64_t ProjectSearchIndex::dataVersion(SqliteDatabase& db) {
    // SQLite changes data_version when another connection commits to the file, not for this
    // connection's own writes.
    auto s = db.prepare("PRAGMA data_version");
    return s.scalarInt();
}

void ProjectSearchIndex::load(SqliteDatabase& db) {
    const int64_t version = dataVersion(db);
    // The entries and the texts each go into one block reserved up front (for the texts the
    // file's size, more than they can take), so neither is copied while it fills: growing them
    // step by step cost more than reading the rows.
    int64_t rowCount = 0, fileBytes = 0;
    {
        auto s = db.prepare(
            "SELECT (SELECT count(*) FROM \"ProjectInfo\"), "
            "(SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size())");
        if (s.step()) {
            rowCount = s.columnInt(0);
            fileBytes = s.columnInt(1);
        }
        s.run();
    }
    entries_ = {};
    entries_.reserve(size_t(std::max<int64_t>(rowCount, 0)));
    arena_.clear();
    arena_.reserve(size_t(std::max<int64_t>(fileBytes, 0)));
    garbage_ = 0;
    changed_.clear();
    // loaded_ stays false until all rows are read, so the next sync redoes a load that an
    // exception cut short.
    loaded_ = false;
    // The table in its own order (put leaves deleted projects out): through an index, every
    // row would cost a lookup of its own.
    RowReader rows(db, std::string(kSelect) + " ORDER BY \"id\"");
    while (rows.step()) put(rows);
    dataVersion_ = version;
    loaded_ = true;
    ++loads_;
}

bool ProjectSearchIndex::sync(SqliteDatabase& db) {
    // Inside a transaction nothing is read and the answer is false.
    if (db.inTransaction()) return false;
    if (!loaded_ || dataVersion(db) != dataVersion_) {
        load(db);
        return true;
    }
    if (changed_.empty()) return true;
    RowReader row(db, std::string(kSelect) + " WHERE \"id\" = ?");
    // changed_ is emptied before the loop; an id whose row is gone is removed, and put removes one
    // marked deleted.
    for (int64_t id : std::exchange(changed_, {})) {
        row.bind(1, id);
        if (row.step())
            put(row);
        else
            remove(id);
    }
    compactIfWasteful();
    return true;
}

void ProjectSearchIndex::put(const RowReader& row) {
    Entry e;
    e.id = row.integer(0);
    // A deleted row is not kept, and any entry already held for its id is dropped.
    if (row.integer(1) != 0) {
        remove(e.id);
        return;
    }
    e.user = users_.intern(row.bytes(2));
    e.scene = scenes_.intern(row.bytes(3));
    for (int t = 0; t < 3; ++t) e.times[t] = row.integer(4 + t);
    const std::string_view name = row.bytes(7);
    const std::string summary = foldCaseUtf8(row.bytes(8), foldedCodePoints_);
    e.text = arena_.size();
    e.nameBytes = uint32_t(name.size());
    // Text layout: name, the 0xFF separator, then the folded summary. nameBytes covers the name
    // alone, so page searches names and count searches the whole. Example: name ab with summary cd
    // gives nameBytes 2 and textBytes 5.
    e.textBytes = uint32_t(name.size() + 1 + summary.size());
    arena_.append(name);
    arena_.append(std::string_view(&kSeparator, 1));
    arena_.append(summary);

    auto it =
        std::lower_bound(entries_.begin(), entries_.end(), e.id, [](const Entry& a, int64_t id) { return a.id < id; });
    // An id already held is replaced in place and its old text becomes garbage in the arena; a new
    // id is inserted at its sorted position.
    if (it != entries_.end() && it->id == e.id) {
        garbage_ += it->textBytes;
        *it = e;
    } else {
        entries_.insert(it, e);
    }
}

void ProjectSearchIndex::remove(int64_t id) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const Entry& a, int64_t value) { return a.id < value; });
    if (it == entries_.end() || it->id != id) return;
    garbage_ += it->textBytes;
    entries_.erase(it);
}

void ProjectSearchIndex::compactIfWasteful() {
    // Compacts only when at least 64 KiB and at least half the arena are garbage. Example: a
    // 200,000-byte arena with 100,000 of garbage is copied, entry by entry in id order, into one
    // holding the live 100,000.
    if (garbage_ < (1u << 16) || garbage_ * 2 < arena_.size()) return;
    TextArena compact;
    compact.reserve(arena_.size() - garbage_);
    for (Entry& e : entries_) {
        const size_t at = compact.size();
        compact.append(std::string_view(arena_.data() + e.text, e.textBytes));
        e.text = at;
    }
    arena_.swap(compact);
    garbage_ = 0;
}

std::optional<ProjectSearchIndex::Resolved> ProjectSearchIndex::resolve(const Filter& filter) const {
    Resolved r;
    if (!filter.userId.isEmpty()) {
        r.user = users_.find(filter.userId.toStdString());
        // A user or scene no row has can match nothing, so count answers 0 and page an empty list
        // without scanning.
        if (!r.user) return std::nullopt;
    }
    if (filter.scene != QStringLiteral("all")) {
        r.scene = scenes_.find(filter.scene.toStdString());
        if (!r.scene) return std::nullopt;
    }
    // An empty keyword leaves the needle empty, which containsBytes matches everywhere.
    if (!filter.keyword.isEmpty()) r.needle = DatabaseSchema::foldCase(filter.keyword).toStdString();
    return r;
}

int64_t ProjectSearchIndex::count(const Filter& filter) const {
    const std::optional<Resolved> r = resolve(filter);
    if (!r) return 0;
    const char* arena = arena_.data();
    const std::string& needle = r->needle;
    int64_t n = 0;
    for (const Entry& e : entries_)
        if (passes(e, *r) && containsBytes(arena + e.text, e.textBytes, needle.data(), needle.size())) ++n;
    return n;
}

std::vector<int64_t> ProjectSearchIndex::page(const Filter& filter, bool isDesc, int64_t offset,
                                              const QString& timeSort, int pageSize) const {
    const std::optional<Resolved> r = resolve(filter);
    if (!r || pageSize <= 0) return {};
    const char* arena = arena_.data();
    const std::string& needle = r->needle;
    std::vector<const Entry*> hits;
    for (const Entry& e : entries_)
        if (passes(e, *r) && containsBytes(arena + e.text, e.nameBytes, needle.data(), needle.size()))
            hits.push_back(&e);
    // Example: with 100 hits, offset 20 and pageSize 10, partial_sort orders only the first 30,
    // and the ids at 20 to 29 of that order are returned.
    const size_t from = size_t(std::max<int64_t>(offset, 0));
    if (from >= hits.size()) return {};
    const size_t to = std::min(hits.size(), from + size_t(pageSize));
    const int t = timeColumn(timeSort);
    // The time, then the id, both in the asked direction: the order of the list's SQL.
    auto before = [t, isDesc](const Entry* a, const Entry* b) {
        if (a->times[t] != b->times[t]) return isDesc ? a->times[t] > b->times[t] : a->times[t] < b->times[t];
        return isDesc ? a->id > b->id : a->id < b->id;
    };
    std::partial_sort(hits.begin(), hits.begin() + std::ptrdiff_t(to), hits.end(), before);
    std::vector<int64_t> ids;
    ids.reserve(to - from);
    for (size_t i = from; i < to; ++i) ids.push_back(hits[i]->id);
    return ids;
}

}  // namespace app
