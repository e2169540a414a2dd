// The input/output exchange document over the ranges named "OrvexInput..." and
// "OrvexOutput...".
#include <orvex/spreadsheetml/exchange_handler.hpp>

#include <orvex/format/xml_text.hpp>
#include <orvex/interface/interface.hpp>

#include <boost/lexical_cast.hpp>

#include <ctime>
#include <stdexcept>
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
    struct Record {
        unsigned width = 0, height = 0;
        std::string name;
        bool output = false;
        std::vector<std::string> values;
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
            if (char const* const name = Find(attributes, space, "Name"))
                record.name = (output ? output_prefix : input_prefix) + name;
            records.push_back(std::move(record));
            return true;
        }
        case 3:
            fresh_ = true;
            return element == "cell";
        default:
            return false;
        }
    }

    // The first piece of a Cell's text starts a value, later pieces extend it.
    bool Text(std::string_view text) override {
        if (Depth() != 4) return false;
        std::vector<std::string>& values = records.back().values;
        if (fresh_) values.emplace_back();
        fresh_ = false;
        values.back().append(text);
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

Interface::Range Workbook::NamedRange(std::string const& name) {
    return NameItem(name)->Range();
}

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

auto_range Workbook::NameValues(std::string const& name) {
    Interface::Name const& n = *NameItem(name);
    if (expression* const target = n.Target(); target && target->type() == "DefinedFormula") {
        expression const& r = ComputeName(*target, n.sheet_);
        if (!is<single_reference2>(r) && !is<static_range2>(r)) {
            auto_range one(1, 1);
            one(0, 0) = dynamic_cast<value const*>(&r)
                            ? expression_ptr(r.clone())
                            : expression_ptr(new error(error::error_value));
            return one;
        }
    }
    return n.Range().Value();
}

std::string Workbook::ExchangeDocument(bool inputs) {
    std::string elements[2];
    unsigned counts[2] = {0, 0};
    for (auto const& entry : kernel_.GetDefinedNames()) {
        std::string const& name = entry.first;
        bool const output = HasPrefix(name, output_prefix);
        if (!output && !(inputs && HasPrefix(name, input_prefix))) continue;
        auto_range const values = NameValues(name);
        std::string& text = elements[output];
        text += output ? "<Output" : "<Input";
        text += " Name=\"" +
                Format::EscapeXML(name.substr((output ? output_prefix : input_prefix).size()),
                                  Format::Unwritable::dropped) +
                "\" Type=\"" + (values.size() == 1 ? "Cell" : "Range") + "\" Width=\"" +
                std::to_string(values.width()) + "\" Height=\"" + std::to_string(values.height()) +
                "\">";
        for (unsigned i = 0; i < values.size(); ++i)
            text += "<Cell Index=\"" + std::to_string(i) + "\">" +
                    Format::EscapeXML(dynamic_cast<value const&>(values.get(i)).std_string(),
                                      Format::Unwritable::dropped) +
                    "</Cell>";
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
    for (ContentHandler::Record const& record : handler.records) {
        Interface::Range const range = NamedRange(record.name);
        std::size_t const count = record.values.size();
        if (count != std::uint64_t(record.width) * record.height)
            throw std::runtime_error(
                "Workbook: values in XML string don't match specified dimension");
        if (count != std::uint64_t(range.Width()) * static_cast<unsigned>(range.Height()))
            throw std::runtime_error(
                "Workbook: dimension of XML string doesn't match size of range");
        unsigned const width = static_cast<unsigned>(range.Width());
        auto_range values(width, static_cast<unsigned>(range.Height()));
        for (std::size_t i = 0; i < count; ++i)
            values(static_cast<unsigned>(i % width), static_cast<unsigned>(i / width)) =
                expression_ptr(new number(boost::lexical_cast<double>(record.values[i])));
        // Output ranges keep their formulas: their records are only checked.
        if (!record.output) range.Value(values);
    }
}

} // namespace Orvex::Spreadsheet::Interface
