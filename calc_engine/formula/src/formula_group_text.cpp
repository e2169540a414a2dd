// A formula group's text for every member, made from one print of its tree.
#include "formula_group.hpp"

#include <orvex/kernel/cell.hpp>

#include <unordered_map>

namespace Orvex::Spreadsheet::FormulaParser {

using namespace Expression;

namespace {

// Prints for the cell, noting where each reference lands in the text printed. A
// reference printed into some other text first cannot be placed: the text is foreign.
class Recorder final : public Kernel::CellContext {
public:
    struct Written {
        expression const* reference;
        std::size_t begin, end;
    };

    Recorder(Kernel::Cell& cell, std::string const& text) : CellContext(cell), text_(text) {}

    void reference_written(expression const& reference, std::string const& out,
                           std::size_t begin) override {
        if (&out == &text_)
            written.push_back({&reference, begin, out.size()});
        else
            foreign = true;
    }

    std::vector<Written> written;
    bool foreign = false;

private:
    std::string const& text_;
};

} // namespace

class ParsedGroup::Text final : public Extension::member_text {
public:
    void append(std::string& out, unsigned column, unsigned row) const override {
        std::size_t from = 0;
        for (Slot const& slot : slots_) {
            out.append(text_, from, slot.at - from);
            Write(out, slot.reference, column, row);
            from = slot.at;
        }
        out.append(text_, from, std::string::npos);
    }

    // What the reference writes from a member: the part after any sheet name.
    static void Write(std::string& out, GroupReference const& r, unsigned column, unsigned row) {
        rectangle const area = AreaAt(r, column, row);
        if (r.single)
            append_r1c1(out, area.column1, area.row1);
        else
            append_r1c1(out, area);
    }

private:
    friend class ParsedGroup;
    struct Slot {
        std::size_t at; // in text_
        GroupReference reference;
    };
    std::string text_; // the text with the moving references' parts left out
    std::vector<Slot> slots_;
};

std::unique_ptr<Extension::member_text> ParsedGroup::text(address2& member) {
    auto& cell = static_cast<Kernel::Cell&>(member);
    if (&cell.GetWorksheet() != sheet_) return nullptr;
    unsigned const column = member.get_column_index(), row = member.get_row_index();
    std::string printed = "=";
    Recorder recorder(cell, printed);
    {
        // Where the tree was placed, it stays.
        placement_kept const keep(this);
        place_at(column, row);
        tree_->append_xml_string(printed, recorder);
    }
    if (recorder.foreign) return nullptr;
    std::unordered_map<expression const*, GroupReference const*> moving;
    for (GroupReference const& r : references_)
        for (Coordinate const& c : r.corners)
            if (c.relative) moving.emplace(r.node.get(), &r);
    std::unique_ptr<Text> text(new Text);
    std::string expected;
    std::size_t from = 0;
    for (Recorder::Written const& w : recorder.written) {
        auto const found = moving.find(w.reference);
        if (found == moving.end()) continue; // it writes the same text at every member
        GroupReference const& r = *found->second;
        expected.clear();
        Text::Write(expected, r, column, row);
        if (w.begin < from || printed.compare(w.begin, w.end - w.begin, expected) != 0)
            return nullptr;
        text->text_.append(printed, from, w.begin - from);
        text->slots_.push_back({text->text_.size(), r});
        from = w.end;
    }
    text->text_.append(printed, from, std::string::npos);
    return text;
}

} // namespace Orvex::Spreadsheet::FormulaParser
