/*
 * Plays a recorded batch back to the handler in the order it was recorded, and stops at the first
 * call that returns false.
 */
#include "sax_events.hpp"

#include <string_view>

namespace Orvex::Spreadsheet::XMLReader::Sax {

bool Replay::operator()(Batch const& batch) {
    for (Batch::Event const& e : batch.events) {
        if (!e.name) {
            if (!handler_.Characters(std::string_view(batch.text.data() + e.offset, e.size)))
                return false;
        } else if (e.size == Batch::no_count) {
            if (!handler_.EndElement(*e.name)) return false;
        } else {
            // One pointer array serves each start in turn, laid out as expat does: name, value,
            // name, value, then a null.
            attributes_.clear();
            for (std::uint32_t i = 0; i < e.size; ++i) {
                Batch::Attribute const& a = batch.attributes[e.offset + i];
                attributes_.push_back(a.name->c_str());
                attributes_.push_back(batch.text.data() + a.value);
            }
            attributes_.push_back(nullptr);
            if (!handler_.StartElement(*e.name, attributes_.data())) return false;
        }
    }
    return true;
}

} // namespace Orvex::Spreadsheet::XMLReader::Sax
