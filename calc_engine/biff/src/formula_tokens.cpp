#include <orvex/biff/formula_tokens.hpp>
#include <orvex/biff/sheet_cells.hpp>
#include <orvex/biff/text.hpp>
#include <orvex/conventions/text_match.hpp>
#include <orvex/expression/address.hpp>
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/expression/values.hpp>
#include <orvex/import/left_out.hpp>
#include <orvex/language/function_table.hpp>
#include <orvex/language/precedence.hpp>
#include <orvex/language/text_bounds.hpp>

#include "bytes.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Orvex::Spreadsheet::BiffReader {

void ThrowMalformed() {
    throw std::runtime_error("BiffReader: malformed formula");
}

namespace {

using FormulaParser::Bit;
using FormulaParser::Op;
using FormulaParser::OpSet;

// A token or a function the engine cannot build, or a formula beyond the bounds of formula
// text: the formula becomes an error of its own.
struct Unbuildable {
    std::string what;
    char const* error = "#NAME?";
};

// The longest text and the deepest calls that formula text may have.
constexpr std::size_t MaxText = FormulaParser::max_r1c1_text_length;
constexpr std::size_t MaxA1Text = FormulaParser::max_text_length;
constexpr std::size_t MaxCalls = FormulaParser::max_call_nesting;

constexpr int Rows = static_cast<int>(Expression::max_rows);
constexpr int Columns = static_cast<int>(Expression::max_columns);

// Token ids: those from 0x20 on come in three classes (reference, value, array) that
// decode alike, so they are read as their reference class.
namespace Token {
constexpr unsigned char Exp = 0x01, Tbl = 0x02, Add = 0x03, Power = 0x07, Concat = 0x08, Lt = 0x09,
                        Le = 0x0A, Eq = 0x0B, Ge = 0x0C, Gt = 0x0D, Ne = 0x0E, Isect = 0x0F,
                        Union = 0x10, Range = 0x11, Uplus = 0x12, Uminus = 0x13, Percent = 0x14,
                        Paren = 0x15, MissArg = 0x16, Str = 0x17, Attr = 0x19, Err = 0x1C,
                        Bool = 0x1D, Int = 0x1E, Num = 0x1F, Array = 0x20, Func = 0x21,
                        FuncVar = 0x22, Name = 0x23, Ref = 0x24, Area = 0x25, MemArea = 0x26,
                        MemErr = 0x27, MemNoMem = 0x28, MemFunc = 0x29, RefErr = 0x2A,
                        AreaErr = 0x2B, RefN = 0x2C, AreaN = 0x2D, NameX = 0x39, Ref3d = 0x3A,
                        Area3d = 0x3B, RefErr3d = 0x3C, AreaErr3d = 0x3D;
} // namespace Token

// Function numbers that the format reaches through tokens of their own.
constexpr std::uint16_t AddInCall = 255;
constexpr int SumNumber = 4;
constexpr std::size_t MaxAddInCount = 31;

// The byte-count text functions, which the format's table maps to their plain twins: they
// compute as those, said.
struct ByteCountTwin {
    std::uint16_t number;
    char const* name;
    std::uint16_t twin;
};
constexpr ByteCountTwin ByteCountTwins[] = {
    {205, "FINDB", 124},  {206, "SEARCHB", 82}, {207, "REPLACEB", 119}, {208, "LEFTB", 115},
    {209, "RIGHTB", 116}, {210, "MIDB", 31},    {211, "LENB", 32},
};

ByteCountTwin const* TwinOf(std::uint16_t number) {
    for (ByteCountTwin const& t : ByteCountTwins)
        if (t.number == number) return &t;
    return nullptr;
}

// The file name in another workbook's encoded path: what follows its last control character
// or separator.
std::string BookName(std::string const& path) {
    std::size_t at = path.size();
    while (at > 0 && static_cast<unsigned char>(path[at - 1]) >= 0x20 && path[at - 1] != '/' &&
           path[at - 1] != '\\')
        --at;
    return path.substr(at);
}

// What a note says of a reference or name into another workbook ("a reference into"), which
// stands as #REF!: that workbook by its file name where it has one.
std::string IntoAnotherBook(std::string const& what, SupbookRecord const* book) {
    return Import::IntoAnotherWorkbook(what, book ? BookName(book->path) : std::string());
}

// The functions of the format's table that the engine does not have, by number: a call keeps
// its name and arguments and computes #NAME?. `count` is what a fixed-count token passes: the
// function's fixed count, or the least that a variable one takes, as Gnumeric and LibreOffice
// read such a token. 215 is DBCS in the format's documentation; the peers write and read JIS.
struct Missing {
    std::uint16_t number;
    char const* name;
    std::size_t count;
};
constexpr Missing MissingFunctions[] = {
    {49, "LINEST", 1},        {50, "TREND", 1},         {51, "LOGEST", 1},
    {52, "GROWTH", 1},        {199, "DCOUNTA", 3},      {252, "FREQUENCY", 2},
    {271, "GAMMALN", 1},      {272, "BETAINV", 3},      {273, "BINOMDIST", 4},
    {278, "CRITBINOM", 3},    {281, "FDIST", 3},        {282, "FINV", 3},
    {287, "GAMMAINV", 3},     {289, "HYPGEOMDIST", 4},  {290, "LOGNORMDIST", 3},
    {291, "LOGINV", 3},       {292, "NEGBINOMDIST", 3}, {295, "NORMINV", 3},
    {296, "NORMSINV", 1},     {300, "POISSON", 3},      {302, "WEIBULL", 4},
    {310, "FTEST", 2},        {324, "ZTEST", 2},        {332, "TINV", 2},
    {358, "GETPIVOTDATA", 2}, {359, "HYPERLINK", 1},    {204, "USDOLLAR", 2},
    {215, "JIS", 1},          {352, "DATESTRING", 1},   {353, "NUMBERSTRING", 2},
    {360, "PHONETIC", 1},
};

Missing const* MissingOf(std::uint16_t number) {
    for (Missing const& m : MissingFunctions)
        if (m.number == number) return &m;
    return nullptr;
}

// Whether a name from the file may stand as a function's name in formula text.
bool IsFunctionName(std::string const& name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    });
}

// Bytes read in order; a read past the end is malformed.
class Reader {
public:
    Reader(unsigned char const* data, std::size_t size) : data_(data), size_(size) {}

    unsigned char const* Take(std::size_t count) {
        if (count > size_ - at_) ThrowMalformed();
        unsigned char const* const p = data_ + at_;
        at_ += count;
        return p;
    }
    void Skip(std::size_t count) {
        if (count > 0) Take(count);
    }
    std::uint8_t U8() { return *Take(1); }
    std::uint16_t U16() { return Le16(Take(2)); }
    double Double() { return LeDouble(Take(8)); }
    bool AtEnd() const { return at_ == size_; }
    std::size_t Left() const { return size_ - at_; }

    // `count` characters, 16-bit ones when `wide`, as UTF-8.
    std::string Characters(std::size_t count, bool wide) {
        std::string text;
        if (count == 0) return text;
        AppendCharacters(text, Take(wide ? 2 * count : count), count, wide);
        return text;
    }

private:
    unsigned char const* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// An unknown byte is #NULL!.
std::string ErrorText(std::uint8_t byte) {
    using Expression::error;
    return error::instance(ErrorOfByte(byte).value_or(error::error_null)).std_string();
}

constexpr char RefError[] = "#REF!";
constexpr char NameError[] = "#NAME?";

// A run of the formula's text in the decoder's characters, and the piece that follows it.
// An operand's text is a chain of pieces: joining two, or bracketing one, links chains
// without copying text, and the whole text is written once at the end.
struct Piece {
    std::uint32_t at = 0, length = 0;
    std::uint32_t next = 0;
};
constexpr std::uint32_t NoPiece = 0xFFFFFFFF;

// What an operand on the decoder's stack is, as far as the text around it cares.
struct Operand {
    // The first and last pieces of its text.
    std::uint32_t first = 0, last = 0;
    std::size_t length = 0;
    std::size_t calls = 0;
    // The fewest characters its text can take once the engine writes the formula in A1
    // form: a leaf at least one, an operator its symbol; brackets, ranges, intersections
    // and unions none, as the engine may write those otherwise.
    std::size_t least = 0;
    // The operators at its text's open edges, as the operators' own printer counts them: an
    // operand that meets an operator it would bind wrongly with is bracketed.
    OpSet left = 0, right = 0;
    // Whether its text begins with what may follow the blank of an intersection (a reference,
    // a name, a call, a bracket), and whether it ends with what may precede one.
    bool opens_reference = false, closes_reference = false;
    // A union whose brackets are still to come: inside a union's left operand it needs none.
    bool open_union = false;
    bool missing = false;
    // The function that a name stands for in an add-in call (tName, tNameX).
    bool names_function = false;
    std::string function;
};

// How a leaf's text meets operators.
enum class Shape { plain, reference, range, negative };

class Decoder {
public:
    Decoder(DecodeContext const& context, bool name_formula)
        : context_(context), name_formula_(name_formula),
          row_(name_formula ? 0 : static_cast<int>(context.row)),
          column_(name_formula ? 0 : static_cast<int>(context.column)) {}

    // The formula's text into `text`; false, with the problem kept, at a token the engine
    // cannot build (the most common failure of all, so it is no exception).
    bool Run(unsigned char const* tokens, std::size_t size, unsigned char const* extra,
             std::size_t extra_size, std::string& text) {
        Reader in(tokens, size);
        Reader more(extra, extra_size);
        // Most tokens add a piece of a few characters: room for the first ones comes at
        // once, and the rest as they come (most malformed token strings end early).
        pieces_.reserve(std::min<std::size_t>(size, first_pieces));
        chars_.reserve(std::min<std::size_t>(2 * size, 4 * first_pieces));
        while (!in.AtEnd())
            if (!Step(in, more)) return false;
        if (stack_.size() != 1 || stack_.back().missing) ThrowMalformed();
        text = Text(Closed(stack_.back()));
        extra_left_ = more.Left();
        return true;
    }

    // The bytes of the extra data that no token used.
    std::size_t ExtraLeft() const { return extra_left_; }

    Unbuildable const& Problem() const { return problem_; }
    // What a formula built whole still calls that the engine does not have, and the names
    // it uses that name nothing: each once, the first few, apart by "; ".
    std::string const& Note() const { return note_; }
    // The first reference or name of a cell's formula into another workbook, as said.
    std::string const& OtherWorkbook() const { return other_workbook_; }

private:
    // False at an unknown token.
    bool Step(Reader& in, Reader& extra) {
        unsigned char const id = in.U8();
        unsigned char const token =
            id >= 0x20 ? static_cast<unsigned char>((id & 0x1F) | 0x20) : id;
        if (id >= 0x80) return Unknown(id);
        switch (token) {
        case Token::Add:
        case Token::Add + 1:
        case Token::Add + 2:
        case Token::Add + 3:
            Binary(static_cast<Op>(static_cast<int>(Op::add) + (token - Token::Add)));
            break;
        case Token::Power:
            Binary(Op::power);
            break;
        case Token::Concat:
            Binary(Op::ampersand);
            break;
        case Token::Lt:
            Binary(Op::less);
            break;
        case Token::Le:
            Binary(Op::less_equal);
            break;
        case Token::Eq:
            Binary(Op::equal);
            break;
        case Token::Ge:
            Binary(Op::greater_equal);
            break;
        case Token::Gt:
            Binary(Op::greater);
            break;
        case Token::Ne:
            Binary(Op::not_equal);
            break;
        case Token::Isect:
            Binary(Op::intersection);
            break;
        case Token::Range:
            Binary(Op::range);
            break;
        case Token::Union:
            Union();
            break;
        case Token::Uplus:
            Prefix(Op::plus);
            break;
        case Token::Uminus:
            Prefix(Op::minus);
            break;
        case Token::Percent:
            Percent();
            break;
        case Token::Paren:
            Paren();
            break;
        case Token::MissArg:
            Leaf("", Shape::plain);
            stack_.back().missing = true;
            break;
        case Token::Str: {
            std::size_t const count = in.U8();
            bool const wide = in.U8() & 0x01;
            Leaf(Expression::quoted(in.Characters(count, wide)), Shape::plain);
            break;
        }
        case Token::Attr:
            Attribute(in);
            break;
        case Token::Err:
            Leaf(ErrorText(in.U8()), Shape::reference);
            break;
        case Token::Bool:
            Leaf(in.U8() == 1 ? "TRUE" : "FALSE", Shape::plain);
            break;
        case Token::Int:
            Leaf(std::to_string(in.U16()), Shape::plain);
            break;
        case Token::Num: {
            double const value = in.Double();
            Leaf(Expression::formula_number_text(value),
                 value < 0 ? Shape::negative : Shape::plain);
            break;
        }
        case Token::Array:
            in.Skip(7);
            ArrayConstant(extra);
            break;
        case Token::Func:
            Function(in.U16(), 0, false);
            break;
        case Token::FuncVar: {
            std::size_t const count = in.U8() & 0x7F;
            Function(in.U16(), count, true);
            break;
        }
        case Token::Name: {
            std::uint16_t const index = in.U16();
            in.Skip(2);
            DefinedName(index, NameToken(index));
            break;
        }
        case Token::Ref:
        case Token::RefN: {
            std::uint16_t const row = in.U16();
            std::uint16_t const column = in.U16();
            Leaf(Cell(row, column, token == Token::RefN), Shape::reference);
            break;
        }
        case Token::Area:
        case Token::AreaN:
            Area(in, "", token == Token::AreaN);
            break;
        case Token::MemArea: {
            in.Skip(6);
            // The rectangles the cached subexpression covered; the subexpression follows.
            std::size_t const count = extra.U16();
            extra.Skip(8 * count);
            break;
        }
        case Token::MemErr:
        case Token::MemNoMem:
            in.Skip(6);
            break;
        case Token::MemFunc:
            in.Skip(2);
            break;
        case Token::RefErr:
            in.Skip(4);
            Leaf(RefError, Shape::reference);
            break;
        case Token::AreaErr:
            in.Skip(8);
            Leaf(RefError, Shape::reference);
            break;
        case Token::NameX: {
            std::uint16_t const sheet = in.U16();
            std::uint16_t const index = in.U16();
            in.Skip(2);
            ExternalName(sheet, index);
            break;
        }
        case Token::Ref3d: {
            std::string const* const sheet = Sheet(in.U16());
            std::uint16_t const row = in.U16();
            std::uint16_t const column = in.U16();
            if (!sheet)
                Leaf(RefError, Shape::reference);
            else
                Leaf(Expression::sheet_prefix_a1(*sheet) + Cell(row, column, context_.shared),
                     Shape::reference);
            break;
        }
        case Token::Area3d: {
            std::string const* const sheet = Sheet(in.U16());
            if (!sheet) {
                in.Skip(8);
                Leaf(RefError, Shape::reference);
            } else {
                Area(in, Expression::sheet_prefix_a1(*sheet), context_.shared);
            }
            break;
        }
        case Token::RefErr3d:
            in.Skip(6);
            Leaf(RefError, Shape::reference);
            break;
        case Token::AreaErr3d:
            in.Skip(10);
            Leaf(RefError, Shape::reference);
            break;
        default:
            return Unknown(id);
        }
        return true;
    }

    bool Unknown(unsigned char id) {
        char text[32];
        std::snprintf(text, sizeof text, "unknown token 0x%02X", id);
        problem_ = Unbuildable{text};
        return false;
    }

    // A call kept by its name that the engine does not have: a cell's text says it to the
    // sink, which says it once in the file; a name's formula says it here.
    void Lacking(std::string const& function) {
        if (name_formula_) Note(Import::FunctionNotInEngine(function));
    }

    // A reference or name into another workbook: a cell's first is kept for its sheet to say
    // once; a name's formula says it here.
    void IntoOther(char const* what, SupbookRecord const* book) {
        if (name_formula_)
            Note(IntoAnotherBook(what, book));
        else if (other_workbook_.empty())
            other_workbook_ = IntoAnotherBook(what, book);
    }

    // Each once, the first few: a formula of many bad tokens names some of them.
    void Note(std::string const& note) {
        if (notes_ > MaxNotes || note_.find(note) != std::string::npos) return;
        if (!note_.empty()) note_ += "; ";
        note_ += ++notes_ > MaxNotes ? "and more" : note;
    }

    // ---- the operand stack ----

    Operand Pop() {
        if (stack_.empty()) ThrowMalformed();
        Operand o = std::move(stack_.back());
        stack_.pop_back();
        return o;
    }

    // An operand's bounds, checked before its text is linked: beyond those of formula text
    // the formula cannot be built. A cell's own formula is parsed for its cell, whose A1 text
    // must keep to the bound of formula text too: one surely beyond it is refused here,
    // before it is parsed.
    void Check(std::size_t length, std::size_t calls, std::size_t least) const {
        if (length + 1 > MaxText || (least + 1 > MaxA1Text && !name_formula_ && !context_.shared))
            throw Unbuildable{FormulaParser::failure_text::too_long, "#N/A"};
        if (calls > MaxCalls)
            throw Unbuildable{FormulaParser::failure_text::nested_too_deeply, "#N/A"};
    }

    void Push(Operand o) {
        Check(o.length, o.calls, o.least);
        stack_.push_back(std::move(o));
    }

    // A piece of its own text, ending a chain.
    std::uint32_t NewPiece(std::string_view text) {
        pieces_.push_back({static_cast<std::uint32_t>(chars_.size()),
                           static_cast<std::uint32_t>(text.size()), NoPiece});
        chars_ += text;
        return static_cast<std::uint32_t>(pieces_.size() - 1);
    }

    // The piece after the end of a chain.
    void Link(std::uint32_t last, std::uint32_t next) { pieces_[last].next = next; }

    void Leaf(std::string_view text, Shape shape) {
        Check(text.size(), 0, 0);
        Operand o;
        o.length = text.size();
        o.least = text.empty() ? 0 : 1;
        o.first = o.last = NewPiece(text);
        if (shape == Shape::range) o.left = o.right = Bit(Op::range);
        if (shape == Shape::negative) o.left = o.right = Bit(Op::minus);
        o.opens_reference = o.closes_reference = shape == Shape::reference || shape == Shape::range;
        Push(std::move(o));
    }

    // The operand in brackets.
    Operand Bracketed(Operand const& o) {
        Operand b;
        b.first = NewPiece("(");
        b.last = NewPiece(")");
        Link(b.first, o.first);
        Link(o.last, b.last);
        b.length = o.length + 2;
        b.least = o.least;
        b.calls = o.calls;
        b.opens_reference = b.closes_reference = true;
        return b;
    }

    // The text of one operand, a symbol and another (nothing else of either carries over).
    Operand Joined(Operand const& a, std::string_view symbol, Operand const& b) {
        Operand r;
        r.length = a.length + symbol.size() + b.length;
        r.least = a.least + b.least;
        r.calls = std::max(a.calls, b.calls);
        Check(r.length, r.calls, r.least);
        std::uint32_t const middle = NewPiece(symbol);
        Link(a.last, middle);
        Link(middle, b.first);
        r.first = a.first;
        r.last = b.last;
        return r;
    }

    // The operand as anything but the left side of a union sees it.
    Operand Closed(Operand const& o) { return o.open_union ? Bracketed(o) : o; }

    // ---- operators ----

    static std::string_view Symbol(Op op) {
        switch (op) {
        case Op::add:
        case Op::plus:
            return "+";
        case Op::subtract:
        case Op::minus:
            return "-";
        case Op::multiply:
            return "*";
        case Op::divide:
            return "/";
        case Op::power:
            return "^";
        case Op::ampersand:
            return "&";
        case Op::equal:
            return "=";
        case Op::not_equal:
            return "<>";
        case Op::less:
            return "<";
        case Op::less_equal:
            return "<=";
        case Op::greater:
            return ">";
        case Op::greater_equal:
            return ">=";
        case Op::range:
            return ":";
        case Op::intersection:
            return " ";
        case Op::percent:
            return "%";
        default:
            return "";
        }
    }

    void Binary(Op op) {
        Operand b = Closed(Pop());
        Operand a = Closed(Pop());
        // As the parser groups: the left operand's right edge must bind before the operator,
        // the right operand's left edge after it.
        bool bare_a = !a.missing && (!a.right || FormulaParser::AllApplyBefore(a.right, op));
        bool bare_b = !b.missing && (!b.left || FormulaParser::NoneAppliedAfter(op, b.left));
        if (op == Op::intersection) {
            bare_a = bare_a && a.closes_reference;
            bare_b = bare_b && b.opens_reference;
        }
        if (!bare_a) a = Bracketed(a);
        if (!bare_b) b = Bracketed(b);
        Operand r = Joined(a, Symbol(op), b);
        if (op != Op::range && op != Op::intersection) r.least += Symbol(op).size();
        r.left = Bit(op) | a.left;
        r.right = Bit(op) | b.right;
        r.opens_reference = a.opens_reference;
        r.closes_reference = b.closes_reference;
        Push(std::move(r));
    }

    void Prefix(Op op) {
        Operand a = Closed(Pop());
        if (a.missing || (a.left && !FormulaParser::NoneAppliedAfter(op, a.left))) a = Bracketed(a);
        Operand r;
        r.length = 1 + a.length;
        r.least = 1 + a.least;
        r.calls = a.calls;
        Check(r.length, r.calls, r.least);
        r.first = NewPiece(Symbol(op));
        Link(r.first, a.first);
        r.last = a.last;
        r.left = Bit(op);
        r.right = Bit(op) | a.right;
        r.closes_reference = a.closes_reference;
        Push(std::move(r));
    }

    void Percent() {
        Operand a = Closed(Pop());
        if (a.missing || (a.right && !FormulaParser::AllApplyBefore(a.right, Op::percent)))
            a = Bracketed(a);
        Operand r;
        r.length = a.length + 1;
        r.least = a.least + 1;
        r.calls = a.calls;
        Check(r.length, r.calls, r.least);
        r.first = a.first;
        r.last = NewPiece("%");
        Link(a.last, r.last);
        r.left = Bit(Op::percent) | a.left;
        r.right = Bit(Op::percent);
        r.opens_reference = a.opens_reference;
        Push(std::move(r));
    }

    // A union is always written in brackets, as a bare comma would separate arguments;
    // a union on its left joins the one list.
    void Union() {
        Operand b = Closed(Pop());
        Operand a = Pop();
        Operand r = Joined(a, ",", b);
        r.open_union = true;
        r.opens_reference = r.closes_reference = true;
        Push(std::move(r));
    }

    // Brackets as written (a union's own ones included).
    void Paren() { Push(Bracketed(Pop())); }

    // ---- functions ----

    void Call(std::string const& name, std::vector<Operand> arguments) {
        Operand r;
        r.length = name.size() + 2;
        r.least = name.empty() ? 2 : 3; // a name and its brackets
        std::size_t calls = 0;
        for (Operand& a : arguments) {
            a = Closed(a);
            r.length += a.length;
            r.least += a.least;
            calls = std::max(calls, a.calls);
        }
        if (!arguments.empty()) r.length += arguments.size() - 1;
        r.calls = calls + 1;
        Check(r.length, r.calls, r.least);
        r.first = r.last = NewPiece(name);
        Link(r.last, NewPiece(arguments.empty() ? "()" : "("));
        r.last = pieces_[r.last].next;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            Link(r.last, arguments[i].first);
            r.last = NewPiece(i + 1 < arguments.size() ? "," : ")");
            Link(arguments[i].last, r.last);
        }
        r.opens_reference = r.closes_reference = true;
        Push(std::move(r));
    }

    std::vector<Operand> Arguments(std::size_t count) {
        if (count > stack_.size()) ThrowMalformed();
        std::vector<Operand> arguments(std::make_move_iterator(stack_.end() - count),
                                       std::make_move_iterator(stack_.end()));
        stack_.resize(stack_.size() - count);
        return arguments;
    }

    // A built-in function by its number: the engine's, else one it lacks by its name (said),
    // whose call keeps its text. A fixed-count token passes the count of the function's row.
    void Function(std::uint16_t number, std::size_t count, bool variable) {
        if (variable && number == AddInCall) return AddIn(count);
        ByteCountTwin const* const twin = TwinOf(number);
        Expression::function_entry const* const row =
            FormulaParser::ArityTable::Get().FindBiffNumber(twin ? twin->twin : number);
        Missing const* const missing = row ? nullptr : MissingOf(number);
        if (!row && !missing) throw Unbuildable{"function number " + std::to_string(number)};
        if (!variable) {
            if (missing)
                count = missing->count;
            else if (row->slots >= 0 && row->slots != Expression::variable_arguments)
                count = static_cast<std::size_t>(row->slots);
            else // a fixed-count token of a function of variable arguments
                throw Unbuildable{"function number " + std::to_string(number)};
        }
        if (missing)
            Lacking(missing->name);
        else if (twin)
            Note(std::string("function ") + twin->name + ", read as " + row->name +
                 ": it counts characters, not bytes");
        Call(missing ? missing->name : row->name, Arguments(count));
    }

    // Function 255: the first operand names the function, the others are its arguments, all
    // of them (more than the function takes make the formula an error of its cell).
    void AddIn(std::size_t count) {
        if (count == 0 || count > MaxAddInCount) ThrowMalformed();
        std::vector<Operand> arguments = Arguments(count - 1);
        Operand const name = Pop();
        Expression::function_entry const* const row =
            name.names_function ? FormulaParser::ArityTable::Get().Find(name.function) : nullptr;
        if (!row) {
            // Kept by its name where it has one, computing #NAME? as in formula text.
            if (name.names_function && IsFunctionName(name.function)) {
                Lacking(name.function);
                Call(name.function, std::move(arguments));
            } else {
                Note(std::string("unknown function ") + NameError);
                Leaf(NameError, Shape::reference);
            }
            return;
        }
        Call(row->name, std::move(arguments));
    }

    // ---- attributes ----

    void Attribute(Reader& in) {
        std::uint8_t const options = in.U8();
        std::uint16_t const data = in.U16();
        // CHOOSE's jump table: the offsets are not followed, every argument decodes in order.
        if (options & 0x04) in.Skip(2 * (std::size_t(data) + 1));
        if (options & 0x10) {
            std::vector<Operand> argument = Arguments(1);
            Call(FormulaParser::ArityTable::Get().FindBiffNumber(SumNumber)->name,
                 std::move(argument));
        }
    }

    // ---- constants ----

    void ArrayConstant(Reader& extra) {
        std::size_t const columns = std::size_t(extra.U8()) + 1;
        std::size_t const rows = std::size_t(extra.U16()) + 1;
        // Each element takes at least four bytes (an empty text).
        if (columns * rows > extra.Left() / 4) ThrowMalformed();
        std::string text = "{";
        for (std::size_t i = 0; i < columns * rows; ++i) {
            if (i > 0) text += i % columns == 0 ? ";" : ",";
            std::uint8_t const type = extra.U8();
            switch (type) {
            case 0x00: // empty: the text that sums and counts pass over alike
                extra.Skip(8);
                text += "\"\"";
                break;
            case 0x01:
                text += Expression::formula_number_text(extra.Double());
                break;
            case 0x02: {
                std::size_t const count = extra.U16();
                bool const wide = extra.U8() & 0x01;
                Expression::append_quoted(text, extra.Characters(count, wide));
                break;
            }
            case 0x04:
                text += extra.U8() == 1 ? "TRUE" : "FALSE";
                extra.Skip(7);
                break;
            case 0x10:
                text += ErrorText(extra.U8());
                extra.Skip(7);
                break;
            default:
                ThrowMalformed();
            }
            if (text.size() + 1 > MaxText)
                throw Unbuildable{FormulaParser::failure_text::too_long, "#N/A"};
        }
        text += "}";
        Leaf(text, Shape::plain);
    }

    // ---- names ----

    // A name token whose index names nothing the engine can use: #NAME?, said with the index.
    void Unusable(std::string const& token) {
        Note(token + " names nothing the workbook defines: it reads " + NameError);
        Leaf(NameError, Shape::reference);
    }

    static std::string NameToken(std::uint16_t index) {
        return "the name token of index " + std::to_string(index);
    }

    // `token` says which token names the NAME record at `index` (from 1).
    void DefinedName(std::uint16_t index, std::string const& token) {
        NameRecord const* const name =
            context_.globals && index >= 1 && index <= context_.globals->names.size()
                ? &context_.globals->names[index - 1]
                : nullptr;
        if (!name) return Unusable(token);
        // Text that is no name would read as something else in formula text.
        if (!Expression::is_valid_defined_name(name->name))
            throw Unbuildable{Expression::invalid_name_message(name->name)};
        Leaf(Written(*name), Shape::reference);
        stack_.back().names_function = true;
        stack_.back().function = name->name;
    }

    // The text that names exactly this NAME record where the formula stands: a worksheet's
    // own name bare on that worksheet and led by its sheet elsewhere; the workbook's bare,
    // or led by the empty sheet ("''!Name") where the worksheet's own name of that text
    // hides it.
    std::string Written(NameRecord const& name) const {
        if (name.sheet != 0) {
            if (name.sheet == context_.sheet) return name.name;
            std::string const* const sheet =
                context_.sheet_names && name.sheet <= context_.sheet_names->size()
                    ? &(*context_.sheet_names)[name.sheet - 1]
                    : nullptr;
            if (!sheet || sheet->empty())
                throw Unbuildable{"the name \"" + name.name + "\" belongs to no worksheet"};
            return Expression::sheet_prefix_a1(*sheet) + name.name;
        }
        if (context_.sheet == 0 || !HiddenByOwn(name)) return name.name;
        return Expression::sheet_prefix_a1(std::string()) + name.name;
    }

    // Whether the formula's worksheet has an own name of the workbook name's text.
    bool HiddenByOwn(NameRecord const& name) const {
        if (context_.own_names)
            return context_.own_names->count({context_.sheet, Expression::fold_case(name.name)});
        for (NameRecord const& other : context_.globals->names)
            if (other.sheet == context_.sheet && Expression::equal_folded(other.name, name.name))
                return true;
        return false;
    }

    void ExternalName(std::uint16_t sheet, std::uint16_t index) {
        WorkbookGlobals const* const g = context_.globals;
        SupbookRecord const* const book =
            g && sheet < g->extern_sheets.size() &&
                    g->extern_sheets[sheet].supbook < g->supbooks.size()
                ? &g->supbooks[g->extern_sheets[sheet].supbook]
                : nullptr;
        std::string const token = "the external name token of index " + std::to_string(index) +
                                  " through reference " + std::to_string(sheet);
        switch (book ? book->kind : SupbookRecord::Kind::Unknown) {
        case SupbookRecord::Kind::Internal:
            DefinedName(index, token);
            break;
        case SupbookRecord::Kind::AddIn:
            if (index < 1 || index > book->names.size()) return Unusable(token);
            // The add-in function's name; as a value of its own it means nothing.
            Leaf(NameError, Shape::reference);
            stack_.back().names_function = true;
            stack_.back().function = book->names[index - 1];
            break;
        case SupbookRecord::Kind::External:
            IntoOther("a name of", book);
            Leaf(RefError, Shape::reference);
            break;
        default: // no SUPBOOK, an OLE or DDE link, a record of no known kind
            Unusable(token);
            break;
        }
    }

    // ---- references ----

    // The sheet name of an EXTERNSHEET entry; null for #REF!: a bad index, another
    // workbook (said), a deleted sheet, a sheet that is no worksheet. A reference over several
    // sheets, which the engine does not have, makes the whole formula #REF!: in an operand's
    // place #REF! would hide from COUNT and ISERROR.
    std::string const* Sheet(std::uint16_t index) {
        WorkbookGlobals const* const g = context_.globals;
        if (!g || index >= g->extern_sheets.size() || !context_.sheet_names) return nullptr;
        BiffREF const& ref = g->extern_sheets[index];
        if (ref.supbook >= g->supbooks.size() ||
            g->supbooks[ref.supbook].kind != SupbookRecord::Kind::Internal) {
            SupbookRecord const* const book =
                ref.supbook < g->supbooks.size() ? &g->supbooks[ref.supbook] : nullptr;
            IntoOther("a reference into", book);
            return nullptr;
        }
        if (ref.first_sheet != ref.last_sheet && ref.first_sheet != BiffREF::DeletedSheet)
            throw Unbuildable{
                "a reference over " + Sheets(ref) + ", which the engine does not have", "#REF!"};
        if (ref.first_sheet >= context_.sheet_names->size()) return nullptr;
        std::string const& name = (*context_.sheet_names)[ref.first_sheet];
        return name.empty() ? nullptr : &name;
    }

    // "the sheets Data to Other", or "several sheets" where an end is no worksheet.
    std::string Sheets(BiffREF const& ref) const {
        std::vector<std::string> const& names = *context_.sheet_names;
        auto const worksheet = [&names](std::uint16_t i) {
            return i < names.size() && !names[i].empty();
        };
        if (!worksheet(ref.first_sheet) || !worksheet(ref.last_sheet)) return "several sheets";
        return "the sheets " + names[ref.first_sheet] + " to " + names[ref.last_sheet];
    }

    // One row or column of a reference: fixed, or a distance from the formula's cell.
    using Coordinate = Expression::reference_part;

    // `field` is a row (16 bits) or a column (its low byte). With `offsets`, and in a name, a
    // relative one holds a signed distance, else the position that the distance leads to. A
    // name's distance counts from where it is used: the name keeps it, and stands for #REF!.
    Coordinate Axis(unsigned field, bool relative, bool offsets, bool row) const {
        int const size = row ? Rows : Columns;
        int const here = row ? row_ : column_;
        int const position = static_cast<int>(row ? field : field & 0xFF);
        if (!relative) return {false, position};
        if (!offsets && !name_formula_) return {true, position - here};
        int distance = row ? static_cast<std::int16_t>(field) : static_cast<std::int8_t>(field);
        // The format's distances wrap around the sheet; one that leads past its end from
        // here is the step back that reaches the same cell.
        if (here + distance >= size) distance -= size;
        return {true, distance};
    }

    // Where the coordinate leads from the formula's cell.
    int Position(Coordinate c, bool row) const {
        if (!c.relative) return static_cast<int>(c.value);
        int const size = row ? Rows : Columns;
        return static_cast<int>(((row ? row_ : column_) + c.value + size) % size);
    }

    static std::string Write(Expression::written_reference const& r) {
        std::string out;
        Expression::reference_resolver(Expression::reference_grammar::r1c1).write(out, r);
        return out;
    }

    std::string Cell(std::uint16_t row, std::uint16_t column, bool offsets) const {
        Expression::written_reference r;
        r.row = Axis(row, column & 0x8000, offsets, true);
        r.column = Axis(column, column & 0x4000, offsets, false);
        return Write(r);
    }

    void Area(Reader& in, std::string const& sheet, bool offsets) {
        std::uint16_t const first_row = in.U16(), last_row = in.U16();
        std::uint16_t const first_column = in.U16(), last_column = in.U16();
        Coordinate const r1 = Axis(first_row, first_column & 0x8000, offsets, true);
        Coordinate const r2 = Axis(last_row, last_column & 0x8000, offsets, true);
        Coordinate const c1 = Axis(first_column, first_column & 0x4000, offsets, false);
        Coordinate const c2 = Axis(last_column, last_column & 0x4000, offsets, false);
        // A whole row or column: the sheet's full height or width, where that does not
        // depend on the cell a shared formula computes at.
        auto whole = [&](Coordinate a, Coordinate b, bool row) {
            return (!offsets || (!a.relative && !b.relative)) && Position(a, row) == 0 &&
                   Position(b, row) == (row ? Rows : Columns) - 1;
        };
        bool const whole_columns = whole(r1, r2, true);
        bool const whole_rows = whole(c1, c2, false);
        Expression::written_reference r;
        r.has_row = !whole_columns || whole_rows;
        r.has_column = !whole_rows;
        r.row = r1, r.last_row = r2, r.column = c1, r.last_column = c2;
        // One whole row or column reads as a reference of its own.
        r.range = !(whole_rows || whole_columns) || (whole_rows ? r1 != r2 : c1 != c2);
        Leaf(sheet + Write(r), r.range ? Shape::range : Shape::reference);
    }

    // ---- the text ----

    std::string Text(Operand const& root) const {
        std::string out;
        out.reserve(root.length + 1);
        out += '=';
        for (std::uint32_t at = root.first; at != NoPiece; at = pieces_[at].next)
            out.append(chars_, pieces_[at].at, pieces_[at].length);
        return out;
    }

    static constexpr std::size_t first_pieces = 64;

    DecodeContext const& context_;
    bool name_formula_;
    int row_, column_;
    std::string chars_;
    std::vector<Piece> pieces_;
    Unbuildable problem_;
    std::size_t extra_left_ = 0;
    static constexpr std::size_t MaxNotes = 4;
    std::string note_;
    std::size_t notes_ = 0;
    std::string other_workbook_;
    std::vector<Operand> stack_;
};

DecodedFormula Decode(unsigned char const* tokens, std::size_t size, unsigned char const* extra,
                      std::size_t extra_size, DecodeContext const& context, bool name_formula) {
    DecodedFormula result;
    if (size == 0) ThrowMalformed();
    // A cell of a shared formula, an array formula or a data table: a token of its own that
    // names the block's first cell.
    if (!name_formula && (tokens[0] == Token::Exp || tokens[0] == Token::Tbl) && size == 5) {
        result.refers_to_master = true;
        result.master_row = Le16(tokens + 1);
        result.master_column = Le16(tokens + 3);
        if (tokens[0] == Token::Tbl) {
            result.table = true;
            result.problem = "data table";
            result.text = std::string("=") + NameError;
        }
        return result;
    }
    auto unbuildable = [&](Unbuildable const& u) {
        result.problem = u.what;
        result.text = std::string("=") + u.error;
    };
    try {
        Decoder decoder(context, name_formula);
        if (!decoder.Run(tokens, size, extra, extra_size, result.text))
            unbuildable(decoder.Problem());
        else {
            result.note = decoder.Note();
            result.other_workbook = decoder.OtherWorkbook();
            result.extra_left = decoder.ExtraLeft();
        }
    } catch (Unbuildable const& u) {
        unbuildable(u);
    }
    return result;
}

} // namespace

DecodedFormula DecodeFormula(unsigned char const* tokens, std::size_t size,
                             unsigned char const* extra, std::size_t extra_size,
                             DecodeContext const& context) {
    return Decode(tokens, size, extra, extra_size, context, false);
}

DecodedFormula DecodeCellFormula(BiffRecord const& record, DecodeContext const& context) {
    std::size_t const size = record.U16(20);
    unsigned char const* tokens = record.Bytes(22, size);
    std::size_t const extra = record.Length() - 22 - size;
    return DecodeFormula(tokens, size, record.Bytes(22 + size, extra), extra, context);
}

std::set<std::pair<unsigned, std::string>> OwnNames(WorkbookGlobals const& globals) {
    std::set<std::pair<unsigned, std::string>> own;
    for (NameRecord const& name : globals.names)
        if (name.sheet != 0) own.emplace(name.sheet, Expression::fold_case(name.name));
    return own;
}

DecodedFormula DecodeNameFormula(NameRecord const& name, DecodeContext const& context) {
    if (name.tokens.empty()) {
        // A name without a formula: a macro's function, called by name.
        DecodedFormula result;
        result.problem = "name without a formula";
        result.text = std::string("=") + NameError;
        return result;
    }
    return Decode(name.tokens.data(), name.tokens.size(), name.extra.data(), name.extra.size(),
                  context, true);
}

} // namespace Orvex::Spreadsheet::BiffReader
