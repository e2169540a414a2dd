// Namespace declarations in scope and the names they give, for one parse.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Orvex::Spreadsheet::XMLReader::Sax {

// Namespace declarations in scope, and the names they give. Expat reads plain qualified
// names (with its own namespace processing the 65,000-row workbook opens about 40% slower);
// the names resolve here, through a cache that holds while no declaration comes or goes.
class Namespaces {
public:
    // Resolved names are kept in `names`: they stay while it does.
    explicit Namespaces(std::unordered_set<std::string>& names) : names_(names) {
        elements_.reserve(max_cached);
        attributes_.reserve(max_cached);
    }

    // Takes the element's declarations and resolves its name into `name` and its attributes'
    // names, handing each attribute to `attribute(name, value)` in document order: names stay
    // as long as the kept names, values until expat goes on. False for an unbound prefix, a
    // malformed declaration or an attribute named twice.
    template <class Attribute>
    bool Start(char const* qualified, char const* const* raw, std::string const*& name,
               Attribute&& attribute) {
        unsigned declared = 0;
        for (char const* const* a = raw; *a; a += 2) {
            if (!IsDeclaration(*a)) continue;
            std::string_view const prefix = (*a)[5] ? std::string_view(*a + 6) : "";
            std::string_view const uri = a[1];
            if (!Declarable(prefix, uri)) return false;
            bound_[std::string(prefix)].emplace_back(uri);
            declaredPrefixes_.emplace_back(prefix);
            ++declared;
        }
        if (declared) Forget();
        std::size_t const depth = std::min<std::size_t>(open_.size(), max_hinted);
        Name const* const element = Find(qualified, elements_, true, elementHints_[depth]);
        if (!element) return false;
        name = element->resolved;
        declared_.push_back(declared);
        open_.push_back(name);
        // Only names with a prefix can meet under two spellings.
        std::string const* prefixed[8];
        unsigned count = 0;
        bool many = false;
        std::uint8_t* const hints = attributeHints_[depth].data();
        std::uint8_t spare = 0;
        for (char const* const* a = raw; *a; a += 2) {
            if (declared && IsDeclaration(*a)) continue;
            std::size_t const at = static_cast<std::size_t>(a - raw) / 2;
            Name const* const n =
                Find(*a, attributes_, false, at < hinted_attributes ? hints[at] : spare);
            if (!n) return false;
            if (n->prefixed) {
                for (unsigned i = 0; i < count; ++i)
                    if (prefixed[i] == n->resolved) return false;
                if (count < std::size(prefixed))
                    prefixed[count++] = n->resolved;
                else
                    many = true;
            }
            attribute(*n->resolved, a[1]);
        }
        return !many || Distinct(raw);
    }

    // The name of the element that ends: the one its start resolved.
    std::string const* End() const { return open_.back(); }

    // Leaves the element: its declarations go.
    void Leave() {
        unsigned const declared = declared_.back();
        declared_.pop_back();
        open_.pop_back();
        if (!declared) return;
        for (unsigned i = 0; i < declared; ++i) {
            auto const b = bound_.find(declaredPrefixes_.back());
            b->second.pop_back();
            if (b->second.empty()) bound_.erase(b);
            declaredPrefixes_.pop_back();
        }
        Forget();
    }

private:
    static constexpr std::size_t max_cached = 32;
    static constexpr std::size_t max_hinted = 16, hinted_attributes = 4;
    static constexpr char const* xml_uri = "http://www.w3.org/XML/1998/namespace";

    static bool Declarable(std::string_view prefix, std::string_view uri) {
        if (prefix == "xmlns" || uri == "http://www.w3.org/2000/xmlns/") return false;
        if ((prefix == "xml") != (uri == xml_uri)) return false;
        return prefix.empty() || !uri.empty();
    }

    void Forget() {
        elements_.clear();
        attributes_.clear();
    }

    static bool IsDeclaration(char const* name) {
        return name[0] == 'x' && std::strncmp(name, "xmlns", 5) == 0 &&
               (name[5] == ':' || name[5] == '\0');
    }

    // Names are short, and most differ early: no call for each.
    static bool Same(char const* a, char const* b) {
        for (; *a == *b; ++a, ++b)
            if (!*a) return true;
        return false;
    }

    struct Name {
        std::string qualified;
        std::string const* resolved;
        bool prefixed;
    };

    // The name resolved: "uri|local", or the name alone in no namespace; null for a prefix not
    // bound. An attribute without a prefix is in no namespace; an element takes the default one.
    // `hint` is where the name last found in the same place was: mostly the one again.
    Name const* Find(char const* qualified, std::vector<Name>& cache, bool element,
                     std::uint8_t& hint) {
        if (hint < cache.size() && Same(cache[hint].qualified.c_str(), qualified))
            return &cache[hint];
        // A document uses few names: a short list finds them fastest.
        for (std::size_t i = 0; i < cache.size(); ++i)
            if (Same(cache[i].qualified.c_str(), qualified)) {
                hint = static_cast<std::uint8_t>(i);
                return &cache[i];
            }
        std::string_view const key(qualified);
        std::string_view prefix, local = key;
        if (std::size_t const colon = key.find(':'); colon != std::string::npos) {
            prefix = local.substr(0, colon);
            local = local.substr(colon + 1);
            if (prefix.empty() || local.empty() || local.find(':') != std::string_view::npos)
                return nullptr;
        }
        std::string_view uri;
        if (prefix == "xml") {
            uri = xml_uri;
        } else if (element || !prefix.empty()) {
            auto const b = bound_.find(std::string(prefix));
            if (b != bound_.end())
                uri = b->second.back();
            else if (!prefix.empty())
                return nullptr;
        }
        std::string resolved = uri.empty() ? std::string(local) : std::string(uri);
        if (!uri.empty()) resolved.append(1, '|').append(local);
        std::string const* const kept = &*names_.insert(std::move(resolved)).first;
        // Past the list's bound a name is found again each time, in a slot of its own.
        if (cache.size() == max_cached) cache.pop_back();
        cache.push_back({std::string(key), kept, !prefix.empty()});
        hint = static_cast<std::uint8_t>(cache.size() - 1);
        return &cache.back();
    }

    // No two attributes of one element resolve to the same name (a kept name is one text).
    bool Distinct(char const* const* raw) {
        std::vector<std::string const*> names;
        std::uint8_t hint = 0;
        for (char const* const* a = raw; *a; a += 2)
            if (!IsDeclaration(*a)) names.push_back(Find(*a, attributes_, false, hint)->resolved);
        std::sort(names.begin(), names.end());
        return std::adjacent_find(names.begin(), names.end()) == names.end();
    }

    // Each prefix's URIs, innermost last ("" for the default namespace).
    std::unordered_map<std::string, std::vector<std::string>> bound_;
    std::vector<std::string> declaredPrefixes_; // in document order
    std::vector<unsigned> declared_;            // how many, per open element
    std::vector<std::string const*> open_;      // the open elements' names
    // The names last resolved under the bindings in force.
    std::vector<Name> elements_, attributes_;
    // By depth (the deepest share one): where the last element's name was found, and its
    // first attributes'.
    std::array<std::uint8_t, max_hinted + 1> elementHints_{};
    std::array<std::array<std::uint8_t, hinted_attributes>, max_hinted + 1> attributeHints_{};
    std::unordered_set<std::string>& names_;
};

} // namespace Orvex::Spreadsheet::XMLReader::Sax
