// A workbook holding every kind of content the writer handles; the golden file pins how
// it is written.
#pragma once

#include <orvex/array/operators.hpp>
#include <orvex/formula/adapter.hpp>
#include <orvex/kernel/workbook.hpp>

#include <boost/make_shared.hpp>

namespace xml_test {

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Expression;

// The constructor fills the whole book, so a test just needs an instance. The two pointers refer
// to sheets held by the book and are valid as long as it is.
struct GoldenBook {
    Kernel::Workbook book;
    Kernel::Worksheet* main = nullptr;
    Kernel::Worksheet* other = nullptr;

    // The local shared pointer ends with the call; the book's own hold on the sheet keeps the
    // returned pointer valid.
    Kernel::Worksheet* AddSheet(std::string const& name) {
        auto const sheet = boost::make_shared<Kernel::Worksheet>(&book);
        sheet->SetName(name);
        book.AddWorksheet(sheet);
        return sheet.get();
    }
    // Column comes first and both count from 0, so 3, 1 is D2. The raw value is handed to an
    // expression_ptr, so the caller must not delete it.
    Kernel::Cell& Put(Kernel::Worksheet* sheet, unsigned column, unsigned row, value* v) {
        Kernel::Cell& cell = *sheet->GetCell(column, row);
        cell.SetValue(expression_ptr(v));
        return cell;
    }

    GoldenBook() {
        Format::Styles& styles = book.GetStyles();
        styles.Add("Normal", "Default", "", "");
        styles.Add("", "s21", "Default", "");
        styles.ItemForID("s21").GetFont().Bold(true);
        styles.Add("Money", "s22", "", "");
        styles.ItemForID("s22").GetNumberFormat().Format("Currency");

        main = AddSheet("Sheet1");
        other = AddSheet("It's & <more>");
        AddSheet("Empty");
        book.refresh_static_ranges();

        Put(main, 0, 0, new number(1.5));
        Put(main, 2, 0, new string("a<b & \"c\""));
        Put(main, 0, 1, new error(error::error_divby0));
        // The serial stands for 2007-01-15 at 13:45.
        Put(main, 3, 1, new datetime(39097.572916666664));
        Put(main, 1, 2, new booleanx(true));
        // A5 = A1+1
        Kernel::Cell& a5 = *main->GetCell(0, 4);
        auto const a1 = book.reg(*main, 0, 0);
        a5.SetFormula(expression_ptr(new Extension::standard_adapter(
            &a5, expression_ptr(new Operators::add(a1, expression_ptr(new number(1)))))));
        // The formula is put together without a parser, so the link from A1 back to the cell that
        // reads it is made by hand as well.
        a1->add_owner(&a5);
        Put(main, 1, 4, new string("=not a formula"));
        main->GetCell(2, 4)->SetStyleID("s21");
        Put(main, 3, 4, new number(3)).SetStyleName("Money");
        // Holds a byte that is not valid UTF-8, a control character and a tab. The literal is
        // split because the escape \x01 would otherwise take in the e of "end" as a hex digit.
        Put(main, 4, 4,
            new string("bad\xff\x01"
                       "end\ttab"));
        // A named style alone does not make a row.
        main->GetCell(0, 5)->SetStyleName("Money");
        // A7:A8 = {=A1:A2}, an array formula: one block, each cell a member.
        auto const source = book.reg(*main, rectangle{0, 0, 0, 1});
        // The block starts at column 0, row 6 and is one wide and two high, the shape of its
        // source A1:A2.
        auto* const block = new Extension::array_block(*main, source, 0, 6, 1, 2);
        for (unsigned r = 0; r < 2; ++r) {
            Kernel::Cell& cell = *main->GetCell(0, 6 + r);
            cell.SetFormula(expression_ptr(new Extension::array_adapter(&cell, 0, r, block)));
        }
        source->add_owner(&block->computation());
        // As a double this is 0.30000000000000004, which takes 17 significant digits to write
        // exactly.
        Put(main, 2, 6, new number(0.1 + 0.2));
        Put(main, 3, 6, new number(1e20));

        other->SetStyleID("s21");
        // Column 255 is IV, so this row starts far to the right, with nothing before its one cell.
        Put(other, 255, 0, new number(1));
        Put(other, 0, 1, new number(2));
        Put(other, 0, 2, new string("plain"));

        // The rectangle is left, top, right, bottom, all inclusive: A1:B2. The names after it
        // stand for C1 of the first sheet and A2 of the second.
        book.AddDefinedName("Rates", book.reg(*main, rectangle{0, 0, 1, 1}));
        book.AddDefinedName("Top", book.reg(*main, 2, 0));
        book.AddDefinedName("There", book.reg(*other, 0, 1));
    }
};

} // namespace xml_test
