// Formula texts kept once each for the loader: a filled block repeats one text many times.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Orvex::Spreadsheet::Import {

using TextId = std::uint32_t;

class TextStore {
public:
    // The id of a text, kept once. A text seen before is left in `text`, whose storage the
    // next cell reuses.
    TextId Keep(std::string& text) {
        if (auto const found = ids_.find(text); found != ids_.end()) return found->second;
        auto const at = ids_.emplace(std::move(text), static_cast<TextId>(texts_.size())).first;
        texts_.push_back(&at->first);
        return at->second;
    }

    std::string const& operator[](TextId id) const { return *texts_[id]; }

    void clear() {
        ids_.clear();
        texts_.clear();
    }

private:
    std::unordered_map<std::string, TextId> ids_;
    std::vector<std::string const*> texts_; // by id
};

} // namespace Orvex::Spreadsheet::Import
