// The input/output exchange document over the ranges named "OrvexInput..." and
// "OrvexOutput...".
#include "exchange_value.hpp"

#include <orvex/conventions/text_match.hpp>
#include <orvex/format/xml_text.hpp>
#include <orvex/formula/unresolved.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/kernel/worksheet.hpp>
#include <orvex/spreadsheetml/exchange_handler.hpp>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Interface {

using namespace Expression;
using XMLReader::ExchangeHandler;

namespace {

constexpr std::string_view input_prefix = "OrvexInput";
constexpr std::string_view output_prefix = "OrvexOutput";

bool HasPrefix(std::string const& name, std::string_view prefix) {
    return name.compare(0, prefix.size(), prefix) == 0;
}

class ContentHandler : public ExchangeHandler {
public:
    // A Cell's value: its Type attribute ("number", "string"...; empty where it has none)
    // and its text.
    struct Value {
        std::string type, text;
    };
    struct Record {
        unsigned width = 0, height = 0;
        std::string name;
        bool output = false;
        std::vector<Value> values;
    };
    std::vector<Record> records;

private:
    bool Start(std::string_view element, char const* const* attributes,
               std::string_view space) override {
        switch (Depth()) {
        case 0:
            return element == "engine";
        case 1:
            return element == "inputs" || element == "outputs";
        case 2: {
            bool const output = element == "output";
            if ((!output && element != "input") || AttributeCount(attributes) != 4) return false;
            Record record;
            record.output = output;
            if (!ReadCount(attributes, space, "Width", record.width) ||
                !ReadCount(attributes, space, "Height", record.height))
                return false;
            if (char const* const name = Find(attributes, space, "Name")) {
                std::string text = name;
                Format::UnescapeOffice(text);
                record.name = std::string(output ? output_prefix : input_prefix) + text;
            }
            records.push_back(std::move(record));
            return true;
        }
        case 3: {
            if (element != "cell") return false;
            // A typed Cell is a value, empty or not; an untyped one only once it has text.
            char const* const type = Find(attributes, space, "Type");
            fresh_ = !type;
            if (type) records.back().values.push_back({type, std::string()});
            return true;
        }
        default:
            return false;
        }
    }

    // The first piece of an untyped Cell's text starts a value, later pieces extend it.
    bool Text(std::string_view text) override {
        if (Depth() != 4) return false;
        std::vector<Value>& values = records.back().values;
        if (fresh_) values.emplace_back();
        fresh_ = false;
        values.back().text.append(text);
        return true;
    }

    bool fresh_ = false;
};

std::string Timestamp() {
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m-%d-%YT%H:%M:%S.000", &local);
    return text;
}

// An input's write, settled before anything is written.
struct InputWrite {
    Interface::Range range;
    auto_range given;  // the record's values
    auto_range values; // an element left out leaves its cell as it is
    // What is written, in the range's own coordinates: rectangles that cut no array block.
    std::vector<rectangle> pieces;
};

// Leaves out the values that the cells already show: a formula there stays. An array block
// that the range covers whole is written whole where any of its values changes, as
// Range::Value writes a block; one that it covers in part must show the values given, as no
// write changes part of it (refused, led by `shown`, naming the first cell that differs).
// Where the range cuts a block, its writes are pieces that cut none: the blocks written and
// runs of other cells along each row. Costs the range's cells.
InputWrite SettleInput(Interface::Range const& range, auto_range values, std::string const& shown) {
    unsigned const width = values.width(), height = values.height();
    auto_range const now = range.Value();
    enum Fate : char { kept, cell, in_block };
    std::vector<Fate> fates(values.size());
    for (unsigned i = 0; i < values.size(); ++i)
        fates[i] = ExchangeText(values.get(i)) == ExchangeText(now.get(i)) ? kept : cell;
    std::vector<rectangle> blocks;
    bool cut = false;
    unsigned const c0 = static_cast<unsigned>(range.Column());
    unsigned const r0 = static_cast<unsigned>(range.Row());
    rectangle const area{c0, r0, c0 + width - 1, r0 + height - 1};
    Kernel::Worksheet const& sheet = range.Worksheet()->GetKernel();
    for (rectangle const& block : sheet.ArraysIn(area)) {
        // The block's cells in the range, in its coordinates.
        rectangle const part{std::max(block.column1, c0) - c0, std::max(block.row1, r0) - r0,
                             std::min(block.column2, area.column2) - c0,
                             std::min(block.row2, area.row2) - r0};
        bool const whole = area.contains(block);
        cut = cut || !whole;
        std::optional<unsigned> changed;
        for (unsigned r = part.row1; r <= part.row2 && !changed; ++r)
            for (unsigned c = part.column1; c <= part.column2 && !changed; ++c)
                if (fates[r * width + c] != kept) changed = r * width + c;
        if (!changed) continue;
        if (!whole)
            sheet.RefusePartOfArray(
                ("Workbook: " + shown + ", cell " + std::to_string(*changed)).c_str(), block);
        for (unsigned r = part.row1; r <= part.row2; ++r)
            for (unsigned c = part.column1; c <= part.column2; ++c)
                fates[r * width + c] = in_block;
        blocks.push_back(part);
    }
    auto_range given(width, height); // copies share their elements
    for (unsigned i = 0; i < values.size(); ++i) {
        given(i % width, i / width) = values(i % width, i / width);
        if (fates[i] == kept) values(i % width, i / width) = nullptr;
    }
    InputWrite write{range, std::move(given), std::move(values), {}};
    if (!cut) {
        write.pieces.push_back({0, 0, width - 1, height - 1});
        return write;
    }
    write.pieces = std::move(blocks);
    for (unsigned r = 0; r < height; ++r)
        for (unsigned c = 0; c < width; ++c) {
            if (fates[r * width + c] != cell) continue;
            unsigned end = c;
            while (end + 1 < width && fates[r * width + end + 1] == cell)
                ++end;
            write.pieces.push_back({c, r, end, r});
            c = end;
        }
    return write;
}

void WriteInput(InputWrite const& write) {
    for (rectangle const& piece : write.pieces) {
        if (piece.width() == write.values.width() && piece.height() == write.values.height()) {
            write.range.Value(write.values);
            continue;
        }
        auto_range values(piece.width(), piece.height());
        for (unsigned r = 0; r < piece.height(); ++r)
            for (unsigned c = 0; c < piece.width(); ++c)
                values(c, r) = write.values(piece.column1 + c, piece.row1 + r);
        Interface::Range(write.range.Application(), write.range.Worksheet(),
                         write.range.Column() + static_cast<int>(piece.column1),
                         write.range.Row() + static_cast<int>(piece.row1),
                         static_cast<int>(piece.width()), static_cast<int>(piece.height()))
            .Value(values);
    }
}

// After the writes, every cell of the inputs shows the last value the document gives it, as
// if its values had been written by hand in its order: a cell left as it was because it showed
// its value (a formula the other writes change, or a cell an earlier record wrote) takes the
// value, an array formula covered whole its block of values. Each round reads the records'
// ranges once and writes the cells left that show another value, which then keep theirs; the
// rounds end when the rest show theirs. Costs the document's cells and, each round, the
// ranges of the records with cells left.
void KeepDocumentValues(std::vector<InputWrite> const& writes) {
    using Place = std::tuple<Kernel::Worksheet const*, unsigned, unsigned>;
    using Left = std::pair<unsigned, unsigned>; // column and row in the record's range
    std::map<Place, expression const*> last;
    std::vector<std::vector<Left>> left(writes.size());
    bool wrote = false;
    for (std::size_t k = writes.size(); k-- > 0;) {
        InputWrite const& w = writes[k];
        Kernel::Worksheet const& sheet = w.range.Worksheet()->GetKernel();
        unsigned const c0 = static_cast<unsigned>(w.range.Column());
        unsigned const r0 = static_cast<unsigned>(w.range.Row());
        for (unsigned r = 0; r < w.given.height(); ++r)
            for (unsigned c = 0; c < w.given.width(); ++c) {
                wrote = wrote || w.values(c, r);
                if (last.emplace(Place{&sheet, c0 + c, r0 + r}, &w.given.get(c, r)).second &&
                    !w.values(c, r))
                    left[k].emplace_back(c, r);
            }
    }
    // Nothing written: every cell shows what it showed.
    while (wrote) {
        wrote = false;
        for (std::size_t k = 0; k < writes.size(); ++k) {
            if (left[k].empty()) continue;
            InputWrite const& w = writes[k];
            Kernel::Worksheet const& sheet = w.range.Worksheet()->GetKernel();
            auto_range const now = w.range.Value();
            std::vector<Left> still;
            std::set<std::pair<unsigned, unsigned>> blocks; // written, by their top-left cells
            for (auto const& [c, r] : left[k]) {
                if (ExchangeText(now.get(c, r)) == ExchangeText(w.given.get(c, r))) {
                    still.emplace_back(c, r);
                    continue;
                }
                unsigned const column = static_cast<unsigned>(w.range.Column()) + c;
                unsigned const row = static_cast<unsigned>(w.range.Row()) + r;
                std::vector<rectangle> const in = sheet.ArraysIn({column, row, column, row});
                rectangle const area = in.empty() ? rectangle{column, row, column, row} : in[0];
                if (!blocks.emplace(area.column1, area.row1).second) continue;
                // A block the record cuts showed the values given, or the document was refused.
                auto_range values(area.width(), area.height());
                bool whole = true;
                for (unsigned ar = area.row1; ar <= area.row2 && whole; ++ar)
                    for (unsigned ac = area.column1; ac <= area.column2 && whole; ++ac) {
                        auto const found = last.find(Place{&sheet, ac, ar});
                        whole = found != last.end();
                        if (whole)
                            values(ac - area.column1, ar - area.row1) =
                                expression_ptr(found->second->clone());
                    }
                if (!whole) continue;
                Interface::Range(w.range.Application(), w.range.Worksheet(),
                                 static_cast<int>(area.column1), static_cast<int>(area.row1),
                                 static_cast<int>(area.width()), static_cast<int>(area.height()))
                    .Value(values);
                wrote = true;
            }
            left[k] = std::move(still);
        }
    }
}

} // namespace

Interface::Name* Workbook::NameItem(std::string const& name) {
    // Names defined in the kernel since the workbook was read join the collection.
    auto const defined = KernelNames();
    if (static_cast<std::size_t>(names_->Count()) != defined.size())
        for (KernelName const& n : defined) {
            bool known = false;
            for (auto const& item : names_->items_)
                known = known || (item->sheet_ == n.sheet && item->name_ == n.name);
            if (!known) AppendName(n);
        }
    return names_->Item(name);
}

expression const& Workbook::ComputeName(expression const& e, Kernel::Worksheet const* sheet) {
    Kernel::Worksheet* const at = sheet ? kernel_.FindWorksheet(sheet->GetName())
                                  : kernel_.GetWorksheets().empty()
                                      ? nullptr
                                      : kernel_.GetWorksheets().front().get();
    if (!at) throw std::runtime_error("Name: the name's worksheet no longer exists");
    Kernel::CellContext context(*at->GetCell(0, 0));
    return e(context);
}

// What a marked name stands for: the cells of its range, or one value.
struct Workbook::ExchangeTarget {
    std::optional<Interface::Range> range;
    expression_ptr value;
    // The value is a formula's, computed from what the workbook holds.
    bool computed = false;

    unsigned Width() const { return range ? static_cast<unsigned>(range->Width()) : 1; }
    unsigned Height() const { return range ? static_cast<unsigned>(range->Height()) : 1; }
    auto_range Values() const {
        if (range) return range->Value();
        auto_range one(1, 1);
        one(0, 0) = value;
        return one;
    }
};

Workbook::ExchangeTarget Workbook::Exchanged(std::string const& name) {
    Interface::Name const& n = *NameItem(name);
    ExchangeTarget target;
    bool formula = false;
    expression const* const e = n.Resolved(formula);
    if (formula) {
        auto const* const f = dynamic_cast<FormulaParser::DefinedFormula const*>(n.Target());
        target.computed = f && f->Tree() && !dynamic_cast<value const*>(f->Tree().get());
    }
    if (formula && !is<single_reference2>(*e) && !is<static_range2>(*e))
        target.value = dynamic_cast<value const*>(e)
                           ? expression_ptr(e->clone())
                           : expression_ptr(new error(error::error_value));
    else if (!(target.range = e ? n.RangeOf(*e) : std::nullopt))
        // A reference into deleted cells or a deleted worksheet names no cells any more.
        target.value = expression_ptr(new error(error::error_reference));
    return target;
}

std::string Workbook::ExchangeDocument(bool inputs) {
    std::string elements[2];
    unsigned counts[2] = {0, 0};
    for (auto const& entry : kernel_.GetDefinedNames()) {
        std::string const& name = entry.first;
        bool const output = HasPrefix(name, output_prefix);
        if (!output && !(inputs && HasPrefix(name, input_prefix))) continue;
        auto_range const values = Exchanged(name).Values();
        std::string& text = elements[output];
        text += output ? "<Output" : "<Input";
        text += " Name=\"" +
                Format::EscapeXML(name.substr((output ? output_prefix : input_prefix).size())) +
                "\" Type=\"" + (values.size() == 1 ? "Cell" : "Range") + "\" Width=\"" +
                std::to_string(values.width()) + "\" Height=\"" + std::to_string(values.height()) +
                "\">";
        for (unsigned i = 0; i < values.size(); ++i) {
            text += "<Cell Index=\"" + std::to_string(i) + '"';
            AppendExchangeValue(text, "Type", values.get(i), "</Cell>");
        }
        text += output ? "</Output>" : "</Input>";
        ++counts[output];
    }
    return "<?xml version=\"1.0\" ?><Engine Version=\"1.0\" Timestamp=\"" + Timestamp() +
           "\"><Inputs Count=\"" + std::to_string(counts[0]) + "\">" + elements[0] +
           "</Inputs><Outputs Count=\"" + std::to_string(counts[1]) + "\">" + elements[1] +
           "</Outputs></Engine>";
}

std::string Workbook::XML() {
    return ExchangeDocument(true);
}

std::string Workbook::OutputXML() {
    return ExchangeDocument(false);
}

void Workbook::XML(std::string const& document) {
    ContentHandler handler;
    if (!XMLReader::ParseText(document, handler))
        throw std::runtime_error("Workbook: parsing XML string failed");
    // Every record is checked and its writes settled before any cell changes: a document
    // refused changes nothing.
    std::vector<InputWrite> writes;
    for (ContentHandler::Record& record : handler.records) {
        ExchangeTarget const target = Exchanged(record.name);
        unsigned const width = target.Width(), height = target.Height();
        std::size_t const count = record.values.size();
        if (count != std::uint64_t(record.width) * record.height)
            throw std::runtime_error(
                "Workbook: values in XML string don't match specified dimension");
        if (count != std::uint64_t(width) * height)
            throw std::runtime_error(
                "Workbook: dimension of XML string doesn't match size of range");
        std::string const shown =
            (record.output ? "output \"" : "input \"") +
            excerpt(std::string_view(record.name)
                        .substr((record.output ? output_prefix : input_prefix).size())) +
            '"';
        auto_range values(width, height);
        for (std::size_t i = 0; i < count; ++i) {
            auto& [type, text] = record.values[i];
            Format::UnescapeOffice(text);
            // An untyped value is a number, as documents without types hold.
            values(static_cast<unsigned>(i % width), static_cast<unsigned>(i / width)) =
                MakeExchangeValue(type.empty() ? "number" : type, text, "Workbook",
                                  shown + ", cell " + std::to_string(i));
        }
        // Output ranges keep their formulas, and a formula name computes its value from the
        // cells, which the document may change: their records are only checked, against what
        // a document writes of them.
        if (record.output || target.computed) continue;
        if (target.range)
            writes.push_back(SettleInput(*target.range, std::move(values), shown));
        else if (ExchangeText(values.get(0)) != ExchangeText(*target.value))
            // A constant's value, or #REF! for cells gone, is written back unchanged; another
            // value has no cells to go to.
            throw std::runtime_error("Workbook: " + shown +
                                     " refers to no range: it takes no value but its own");
    }
    for (InputWrite const& write : writes)
        WriteInput(write);
    KeepDocumentValues(writes);
}

} // namespace Orvex::Spreadsheet::Interface
