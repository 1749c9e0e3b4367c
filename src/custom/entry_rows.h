#pragma once
// The group editor's entry list: rows with a `text` member, kept sorted by text
// without regard to case (then by the text itself), no two of one text in any case.
// Each row's upper-case text is kept beside it, in step with every change made
// here, so a text is found by binary search, and many rows join the list in one
// merge instead of one shift of the whole list each. A row's text changes only
// through rename().

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "util/text.h"

namespace tess {

template <class Row>
class EntryRows {
public:
    const std::vector<Row>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool validIndex(int index) const { return index >= 1 && index <= static_cast<int>(rows_.size()); }
    // Flags only: the text stays as it is.
    Row& at(int index) { return rows_[static_cast<std::size_t>(index - 1)]; }
    const Row& at(int index) const { return rows_[static_cast<std::size_t>(index - 1)]; }

    // 1-based index of the row of this text in any case, 0 when none.
    int find(std::string_view text) const {
        const std::string key = toUpper(text);
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        return it != keys_.end() && *it == key ? static_cast<int>(it - keys_.begin()) + 1 : 0;
    }

    // The row's 1-based index, or 0 when its text is listed already.
    int insert(Row row) {
        std::string key = toUpper(row.text);
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (it != keys_.end() && *it == key) return 0;
        const auto at = it - keys_.begin();
        keys_.insert(it, std::move(key));
        rows_.insert(rows_.begin() + at, std::move(row));
        return static_cast<int>(at) + 1;
    }

    // Rows prepared for insertMany: each new text once, in order, against the list
    // and the earlier ones.
    class Batch {
    public:
        explicit Batch(const EntryRows& into) : into_(into) {}
        bool listed(std::string_view text) const {
            return into_.find(text) != 0 || seen_.count(toUpper(text)) != 0;
        }
        // False (the row is dropped) when its text is listed already.
        bool add(Row row) {
            std::string key = toUpper(row.text);
            if (into_.find(row.text) != 0 || !seen_.insert(key).second) return false;
            items_.push_back({std::move(key), std::move(row)});
            return true;
        }
        std::size_t size() const { return items_.size(); }

    private:
        friend class EntryRows;
        const EntryRows& into_;
        std::unordered_set<std::string> seen_;
        std::vector<std::pair<std::string, Row>> items_;
    };

    // Adds a batch in one merge; the 1-based index of its last row added, or 0.
    int insertMany(Batch&& batch) {
        if (batch.items_.empty()) return 0;
        const std::string lastKey = batch.items_.back().first;
        std::sort(batch.items_.begin(), batch.items_.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> keys;
        std::vector<Row> rows;
        keys.reserve(keys_.size() + batch.items_.size());
        rows.reserve(keys.capacity());
        std::size_t i = 0, j = 0;
        while (i < keys_.size() || j < batch.items_.size()) {
            if (j == batch.items_.size() || (i < keys_.size() && keys_[i] < batch.items_[j].first)) {
                keys.push_back(std::move(keys_[i]));
                rows.push_back(std::move(rows_[i]));
                ++i;
            } else {
                keys.push_back(std::move(batch.items_[j].first));
                rows.push_back(std::move(batch.items_[j].second));
                ++j;
            }
        }
        keys_ = std::move(keys);
        rows_ = std::move(rows);
        batch.items_.clear();
        return find(lastKey);
    }

    // Removes the rows of these 1-based indexes (any order, repeats and strays ignored).
    // The row to go on with: the one now where the first removed row was, else the
    // last; 0 when nothing was removed or nothing is left.
    int remove(std::vector<int> indexes) {
        std::vector<bool> gone(rows_.size(), false);
        std::size_t first = rows_.size();
        for (int i : indexes)
            if (validIndex(i)) {
                gone[static_cast<std::size_t>(i - 1)] = true;
                first = std::min(first, static_cast<std::size_t>(i - 1));
            }
        if (first == rows_.size()) return 0;
        std::size_t to = 0;
        for (std::size_t from = 0; from < rows_.size(); ++from) {
            if (gone[from]) continue;
            if (to != from) {
                rows_[to] = std::move(rows_[from]);
                keys_[to] = std::move(keys_[from]);
            }
            ++to;
        }
        rows_.resize(to);
        keys_.resize(to);
        return static_cast<int>(std::min(first + 1, to));
    }

    // Gives row `index` a new text and puts it in its place; its new index, or 0 (and
    // nothing changes) when another row has that text. fix adjusts the row's other
    // members to its new text.
    template <class Fix>
    int rename(int index, const std::string& text, Fix&& fix) {
        if (!validIndex(index)) return 0;
        const int other = find(text);
        if (other != 0 && other != index) return 0;
        Row row = std::move(at(index));
        rows_.erase(rows_.begin() + (index - 1));
        keys_.erase(keys_.begin() + (index - 1));
        row.text = text;
        fix(row);
        return insert(std::move(row));
    }

    void clear() {
        rows_.clear();
        keys_.clear();
    }

private:
    // Upper-case text ordering equals the old order (upper text, then the text) because
    // no two rows share an upper-case text.
    std::vector<Row> rows_;
    std::vector<std::string> keys_;
};

}  // namespace tess
