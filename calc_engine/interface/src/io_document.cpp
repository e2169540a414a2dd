// The input/output exchange document over the ranges named "OrvexInput..." and
// "OrvexOutput...".
#include "exchange_value.hpp"

#include <orvex/conventions/text_match.hpp>
#include <orvex/format/xml_text.hpp>
#include <orvex/interface/interface.hpp>
#include <orvex/spreadsheetml/exchange_handler.hpp>

#include <ctime>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Interface {

using namespace Expression;
using XMLReader::ExchangeHandler;

namespace {

std::string const input_prefix = "OrvexInput";
std::string const output_prefix = "OrvexOutput";

bool HasPrefix(std::string const& name, std::string const& prefix) {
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
                record.name = (output ? output_prefix : input_prefix) + text;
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
    // Every record is checked and its values made before any range changes: a document
    // refused changes nothing.
    std::vector<std::pair<Interface::Range, auto_range>> writes;
    for (ContentHandler::Record& record : handler.records) {
        // Output ranges keep their formulas, and a name of no cells its value: their records
        // are only checked, against what a document writes of them.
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
        if (record.output) continue;
        if (target.range) {
            // A cell that already shows its value is left as it is: a formula there stays.
            auto_range const now = target.range->Value();
            for (unsigned i = 0; i < count; ++i)
                if (ExchangeText(values.get(i)) == ExchangeText(now.get(i)))
                    values(i % width, i / width) = nullptr;
            writes.emplace_back(*target.range, std::move(values));
        } else if (ExchangeText(values.get(0)) != ExchangeText(*target.value))
            // What the name gives is written back unchanged; another value has no cells to go to.
            throw std::runtime_error("Workbook: " + shown +
                                     " refers to no range: it takes no value but its own");
    }
    for (auto const& [range, values] : writes)
        range.Value(values);
}

} // namespace Orvex::Spreadsheet::Interface
