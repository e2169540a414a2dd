// Events as a parse records them, in batches, and their replay to a handler.
#pragma once

#include <orvex/spreadsheetml/sax.hpp>

#include <orvex/runtime/mem_manager.hpp>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvex::Spreadsheet::XMLReader::Sax {

// Text a reading thread fills and another frees: mapped, so that the reading thread's heap
// keeps none of it.
using Text = std::basic_string<char, std::char_traits<char>, Expression::mapped_allocator<char>>;

// What expat reads, recorded as it comes: a batch of events for the handler. Names point
// at resolved texts that stay for the whole parse; values and text are copied.
struct Batch {
    // A start has a name and its attributes; an end a name and no count; a text no name.
    static constexpr std::uint32_t no_count = UINT32_MAX;
    struct Event {
        std::string const* name;
        std::uint32_t offset; // start: first attribute; text: where in `text`
        std::uint32_t size;   // start: attribute count; text: length; end: no_count
    };
    struct Attribute {
        std::string const* name;
        std::uint32_t value; // where in `text`, ended by a null character
    };

    static constexpr std::size_t most_events = 16384, most_text = 512 * 1024;

    // A batch grows as it fills: a short document costs little. The pipeline's batches
    // are used again, so a long one grows them once.
    Batch() = default;
    bool Full() const { return events.size() >= most_events || text.size() >= most_text; }
    void Clear() {
        events.clear();
        attributes.clear();
        text.clear();
    }

    // Filled on a reading thread and freed on the handler's (see Text).
    std::vector<Event, Expression::mapped_allocator<Event>> events;
    std::vector<Attribute, Expression::mapped_allocator<Attribute>> attributes;
    Text text;
};

// Hands the recorded events to the handler. False once it refused one; its exception
// goes through.
class Replay {
public:
    explicit Replay(SAXHandler& handler) : handler_(handler) {}

    bool operator()(Batch const& batch);

private:
    SAXHandler& handler_;
    std::vector<char const*> attributes_;
};

} // namespace Orvex::Spreadsheet::XMLReader::Sax
