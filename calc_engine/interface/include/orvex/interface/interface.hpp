// The object model a host program works with: an application, its workbooks,
// their worksheets, ranges and defined names.
#pragma once

#include <orvex/expression/carray.hpp>
#include <orvex/interface/styles.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/runtime/engine_threads.hpp>
#include <orvex/runtime/replacing_file.hpp>

#include <boost/shared_ptr.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Orvex::Spreadsheet::Interface {

class Application;
class Workbooks;
class Workbook;
class Worksheets;
class Sheets;
class Worksheet;
class Range;
class Names;
class Name;

class Application {
public:
    Application();
    // threads: as SetThreads.
    explicit Application(unsigned threads);
    Application(Application const&) = delete;
    Application& operator=(Application const&) = delete;
    virtual ~Application();

    Interface::Workbooks* Workbooks() { return workbooks_.get(); }

    // Where the formula parser reports formula text it cannot parse, for every
    // workbook of the application, open or opened later, each report led by the cell
    // ("Sheet1!B2: "): standard error unless set; null reports nothing. The stream
    // must outlive its use.
    void SetDiagnostics(std::ostream* out);
    std::ostream* Diagnostics() const { return diagnostics_; }

    // What INFO("directory") reports, for every workbook of the application, open
    // or opened later: the process's working directory unless set; an empty
    // provider turns it off (#N/A), as does a provider that throws.
    void SetDirectoryProvider(Expression::directory_provider provider);
    Expression::directory_provider const& DirectoryProvider() const { return directory_; }

    // What NOW and TODAY read, for every workbook of the application, open or
    // opened later: the system's local time unless set; an empty clock turns them
    // off (#N/A), as does a clock that throws.
    void SetClock(Expression::local_clock clock);
    Expression::local_clock const& Clock() const { return clock_; }

    // How many threads of its own the engine may start and use beside the caller's, while
    // the application lives: the XML reader's parsing threads, the thread that brings
    // memory in ahead. 0 runs every step on the
    // caller's thread; by default each step takes what it finds useful. These threads
    // serve the whole process: the least number of any living application holds for all.
    void SetThreads(unsigned threads) { threads_.set(threads); }
    unsigned Threads() const { return threads_.get(); }

private:
    Expression::engine_thread_limit threads_;
    std::ostream* diagnostics_;
    Expression::directory_provider directory_ = &Expression::process_directory;
    Expression::local_clock clock_ = &Expression::system_local_time;
    std::unique_ptr<Interface::Workbooks> workbooks_;
};

class Workbooks {
public:
    explicit Workbooks(Interface::Application* application);
    Workbooks(Workbooks const&) = delete;
    Workbooks& operator=(Workbooks const&) = delete;
    virtual ~Workbooks();

    void Open(std::string const& path);
    void OpenForCachedResults(std::string const& path);
    Workbook* Add();
    void Close(std::string const& name);
    void Close();
    int Count() const { return static_cast<int>(books_.size()); }
    Workbook* Item(std::string const& name);
    Workbook* Item(int index);
    Interface::Application* Application() const { return application_; }
    Interface::Application* Parent() const { return application_; }

protected:
    friend class Workbook;
    int GetIndex(std::string const& name) const;
    std::string GetFreeWorkbookname() const;
    void RenameWorkbook(std::string const& old_name, std::string const& new_name);

private:
    void Append(boost::shared_ptr<Workbook> book);
    Interface::Application* application_;
    std::vector<boost::shared_ptr<Workbook>> books_;
};

class Workbook {
public:
    Workbook(Workbook const&) = delete;
    Workbook& operator=(Workbook const&) = delete;
    virtual ~Workbook();

    // Writes SpreadsheetML; the workbook takes the file's name only once it is written.
    void SaveAs(std::string const& path);
    // SaveAs to the full name; after an open or a save through a descriptor (/proc/self/fd/N,
    // /dev/fd/N, /dev/stdout), only while the name names the same file. A save through a
    // descriptor on the regular file a save of this workbook wrote before replaces that copy:
    // the file holds one workbook, from where the first began.
    void Save();
    void Close();
    std::string Name() const { return name_; }
    std::string FullName() const { return full_name_; }
    int Index() const;
    Interface::Worksheets* Worksheets() { return worksheets_.get(); }
    Interface::Sheets* Sheets() { return sheets_.get(); }
    Interface::Names* Names() { return names_.get(); }
    Interface::Styles* Styles() { return &styles_; }
    Interface::Application* Application() const { return application_; }
    Workbooks* Parent() const { return parent_; }
    // "Sheet2!$B$3:D5", "'My Sheet'!A1".
    Interface::Range Range(std::string const& address);
    // Ends when the workbook is closed.
    LivenessToken Token() const { return liveness_.Token(); }

    Kernel::Workbook& GetKernel() { return kernel_; }

    // The values of the ranges named "OrvexInput..." and "OrvexOutput..." as an XML document;
    // OutputXML the output ranges alone.
    std::string XML();
    std::string OutputXML();
    // Writes the Input values of such a document into their ranges, each by its kind;
    // Output records, and Input records of formula names (computed from the cells), are
    // checked but change nothing. The whole document is checked before any value is
    // written, array blocks included: one refused changes nothing. Afterwards each input cell
    // shows the last value the document gives it, as if the records were written by hand in
    // its order; a formula that shows its value then stays.
    void XML(std::string const& document);

protected:
    friend class Workbooks;
    friend class Interface::Worksheets;
    friend class Interface::Sheets;
    friend class Interface::Worksheet;
    friend class Interface::Name;
    friend class Interface::Names;
    Workbook(Interface::Application* application, Workbooks* parent, std::string const& path,
             bool load_formulas);
    Workbook(Interface::Application* application, Workbooks* parent, std::string const& name);

    void AppendWorksheet(std::string const& name, Kernel::Worksheet* sheet);
    // `count` new worksheets, named "Sheet<n>" by the first free numbers past the count,
    // before position `position` (past the end: appended), in the kernel as here.
    void AddNewWorksheets(std::size_t position, int count);
    struct KernelName {
        Kernel::Worksheet const* sheet; // null: the workbook's
        std::string name;
    };
    void AppendName(KernelName const& name);
    Interface::Name* AddName(std::string const& name, std::string const& refersTo);
    // The kernel's names as the collection lists them: the workbook's, then each
    // worksheet's own (listed led by its sheet: "Sheet1!MyRange").
    std::vector<KernelName> KernelNames() const;
    void DeleteSheet(std::string const& name);
    void RenameSheet(std::string const& old_name, std::string const& new_name);

private:
    void SetName(std::string const& name) { name_ = name; }
    // The name object, names defined in the kernel since the workbook was read included.
    Interface::Name* NameItem(std::string const& name);
    // What a constant or formula name computes, where the first cell of its worksheet (of the
    // first worksheet for the workbook's) stands.
    Expression::expression const& ComputeName(Expression::expression const& e,
                                              Kernel::Worksheet const* sheet);
    // What a marked name stands for in the exchange documents: its cells, or one value: a
    // constant or formula name's, #REF! for a name whose cells are gone.
    struct ExchangeTarget;
    ExchangeTarget Exchanged(std::string const& name);
    std::string ExchangeDocument(bool inputs);
    using FileIdentity = Expression::replacing_file::file_identity;
    // Saves to the path, only to the file `only` where given.
    void Write(std::string const& path, std::optional<FileIdentity> const& only);

    Interface::Application* application_;
    Workbooks* parent_;
    Liveness liveness_;
    Kernel::Workbook kernel_;
    std::string name_;
    std::string full_name_;
    // The file the workbook was opened from or last saved to through a descriptor its path
    // named.
    std::optional<FileIdentity> descriptor_file_;
    std::unique_ptr<Interface::Worksheets> worksheets_;
    std::unique_ptr<Interface::Sheets> sheets_;
    std::unique_ptr<Interface::Names> names_;
    // The objects of deleted sheets stay while the workbook is open: a host's pointer to
    // one fails cleanly. Closing the workbook frees them with the rest.
    std::vector<boost::shared_ptr<Worksheet>> deleted_sheets_;
    // Last, so it goes first; bound to the kernel's styles by the constructors.
    Interface::Styles styles_{application_, this};
};

// The worksheets of a workbook, twice: Worksheets and Sheets share the objects.
class Worksheets {
public:
    Worksheets(Interface::Application* application, Workbook* parent);
    Worksheets(Worksheets const&) = delete;
    Worksheets& operator=(Worksheets const&) = delete;
    virtual ~Worksheets();

    // The most worksheets a workbook takes through Add.
    static constexpr int max_count = 10000;

    int Count() const { return static_cast<int>(items_.size()); }
    Worksheet* Item(std::string const& name);
    Worksheet* Item(int index);
    // `count` new worksheets before the sheet at `before`, else after the one at `after`,
    // else first. std::out_of_range "Worksheets: count out of range" for a negative count,
    // "Worksheets: a workbook holds at most 10000 worksheets" past max_count; nothing is
    // added then.
    void Add(int before, int after, int count);
    Interface::Application* Application() const { return application_; }
    Workbook* Parent() const { return parent_; }

protected:
    friend class Workbook;
    friend class Worksheet;
    friend class Sheets;
    int GetIndex(std::string const& name) const;
    std::vector<boost::shared_ptr<Worksheet>> items_;

private:
    Interface::Application* application_;
    Workbook* parent_;
};

class Sheets {
public:
    Sheets(Interface::Application* application, Workbook* parent);
    Sheets(Sheets const&) = delete;
    Sheets& operator=(Sheets const&) = delete;
    virtual ~Sheets();

    int Count() const;
    Worksheet* Item(std::string const& name);
    Worksheet* Item(int index);
    void Add(int before, int after, int count);
    Interface::Application* Application() const { return application_; }
    Workbook* Parent() const { return parent_; }

protected:
    int GetIndex(std::string const& name) const;

private:
    Interface::Application* application_;
    Workbook* parent_;
};

class Worksheet {
public:
    Worksheet(Interface::Application* application, Worksheets* parent, Kernel::Worksheet* sheet);
    Worksheet(Worksheet const&) = delete;
    Worksheet& operator=(Worksheet const&) = delete;
    virtual ~Worksheet();

    std::string Name() const;
    // Renames the sheet: the name of another sheet in any case, an empty name and bytes that
    // are no UTF-8 are refused, so that a saved workbook opens again with its sheets apart.
    void Name(std::string const& new_name);
    int Index() const;
    // The used area from A1.
    Interface::Range Cells();
    // One cell: column i % 256, row i / 256.
    Interface::Range Cells(int i);
    Interface::Range Cells(int row, int column);
    Interface::Range Range(std::string const& address);
    void Delete();
    Interface::Application* Application() const { return application_; }
    Worksheets* Parent() const;

    // The kernel worksheet; std::runtime_error once the sheet was deleted or its
    // workbook closed.
    Kernel::Worksheet& GetKernel() const;
    bool Alive() const { return sheet_ != nullptr; }
    // Ends when the sheet is deleted or its workbook closed.
    LivenessToken Token() const { return liveness_.Token(); }

protected:
    friend class Workbook;
    void SetKernelWorksheetName(std::string const& name);
    void Detach();

private:
    Interface::Application* application_;
    Worksheets* parent_;
    Kernel::Worksheet* sheet_;
    Liveness liveness_;
};

// The values a range's cells show, read where the cells keep them: nothing is copied.
// They hold while the workbook stays as it is; a cell without content reads as blank.
class RangeValues {
public:
    unsigned Width() const { return width_; }
    unsigned Height() const { return height_; }
    // std::out_of_range "RangeValues: index out of range" past the rectangle.
    Expression::expression const& Get(unsigned column, unsigned row) const;

private:
    friend class Range;
    unsigned width_ = 0, height_ = 0;
    std::vector<Expression::expression const*> values_; // by row; null: blank
};

// A rectangle of cells of one worksheet; owns nothing.
class Range {
public:
    // Any int is a direction: a script may pass any number (anything else than ShiftToRight
    // or ShiftToLeft shifts down or up).
    enum InsertShiftDirection : int { ShiftToRight = -4161, ShiftDown = -4121 };
    enum DeleteShiftDirection : int { ShiftToLeft = -4159, ShiftUp = -4162 };

    Range() = default;
    Range(Interface::Application* application, Interface::Worksheet* worksheet);
    Range(Interface::Application* application, Interface::Worksheet* worksheet, int column,
          int row);
    Range(Interface::Application* application, Interface::Worksheet* worksheet, int column, int row,
          int width, int height);
    virtual ~Range();

    int Column() const { return column_; }
    int Row() const { return row_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    Interface::Worksheet* Worksheet() const { return worksheet_; }
    Interface::Application* Application() const { return application_; }

    // The computed values: volatile formulas and whatever depends on them compute
    // again, then every dirty cell of the rectangle computes.
    Expression::auto_range Value() const;
    // The same values computed the same way, read in place (a host that prints or sums
    // them copies nothing); they hold until the workbook next changes.
    RangeValues Values() const;
    // An array given for a cell writes its first element there: a cell holds one value.
    void Value(Expression::auto_range const& values) const;
    // The formula text of a one-cell range in A1 notation ("=" first), or the text
    // of its value; "" for an empty cell.
    std::string Formula() const;
    // Writes the text into every cell: a text beginning with "=" as a formula (one
    // that cannot be parsed gives #N/A and a diagnostic on standard error), "{=" ...
    // "}" as one array formula over the whole range (each cell showing its element),
    // any other as the value it reads as (number, truth value, error, text; "" blank).
    void Formula(std::string const& text) const;
    void Insert(InsertShiftDirection direction) const;
    void Delete(DeleteShiftDirection direction) const;
    // The values as an XML document: <range width height> holding a typed <cell> per value.
    std::string XML() const;
    // Writes the values of such a document into the cells.
    void XML(std::string const& document) const;

    // Formats of all the cells at once, through one proxy style built on first use: a read
    // answers what every cell has (std::logic_error where they differ), a write reaches every
    // cell. Missing cells are created, and the cells given styles of their own, at the first
    // read or at the first write the setter takes: a refused value changes nothing.
    // The named style every cell is said to have, or null.
    Interface::Style* Style() const;
    void Style(Interface::Style* style) const;
    std::string LocalStyleJNIID() const;
    Interface::Font* Font() const;
    Interface::Interior* Interior() const;
    Interface::Borders* Borders() const;
    HAlign HorizontalAlignment() const;
    void HorizontalAlignment(HAlign value) const;
    ROrder ReadingOrder() const;
    void ReadingOrder(ROrder value) const;
    int IndentLevel() const;
    void IndentLevel(int value) const;
    int Orientation() const;
    void Orientation(int value) const;
    bool ShrinkToFit() const;
    void ShrinkToFit(bool value) const;
    VAlign VerticalAlignment() const;
    void VerticalAlignment(VAlign value) const;
    bool WrapText() const;
    void WrapText(bool value) const;
    std::string NumberFormat() const;
    void NumberFormat(std::string const& value) const;
    bool FormulaHidden() const;
    void FormulaHidden(bool value) const;
    bool Locked() const;
    void Locked(bool value) const;

protected:
    Interface::Style* StyleProxy() const;
    // Gives the cells styles that only cells of the range share; returns the proxy's kernel
    // style over them.
    boost::shared_ptr<Format::Style> CollectStyles() const;
    // Empties the cells' style IDs and style names.
    void ClearFormats() const;

private:
    Kernel::Worksheet& Sheet() const;
    void CheckGrid() const;
    // The rectangle, not empty.
    Expression::rectangle Area() const;
    // Calls visit(cell) for the existing cells of the rectangle once every one of them is
    // computed (by column, then by row), after the volatile cells were marked to compute
    // again. The cells are gathered a band of rows at a time: no list of them all.
    template <class Visit>
    void ForComputedCells(Visit visit) const;
    template <class Visit>
    void ForEachCell(Visit visit) const;

    Interface::Application* application_ = nullptr;
    Interface::Worksheet* worksheet_ = nullptr;
    // The worksheet's: a range outlives its sheet and workbook without touching them.
    LivenessToken sheet_life_;
    int column_ = 0, row_ = 0, width_ = 0, height_ = 0;
    // Shared by copies.
    mutable boost::shared_ptr<Interface::Style> style_proxy_;
};

class Names {
public:
    Names(Interface::Application* application, Workbook* parent);
    Names(Names const&) = delete;
    Names& operator=(Names const&) = delete;
    virtual ~Names();

    int Count() const { return static_cast<int>(items_.size()); }
    Name* Item(std::string const& name);
    Name* Item(int index);
    // Defines a name of the workbook that refers to A1 formula text ("=Sheet1!$A$1:$B$3",
    // "=0.19", "=Sheet1!A1*2"); formulas that named it compute from it from now on.
    // std::runtime_error "Names: "R1C1" is not a valid defined name" for text that formula
    // text reads otherwise, "Names: the name "Rate" already exists" (ignoring case), and
    // "Names: the formula of "Rate" cannot be parsed".
    Name* Add(std::string const& name, std::string const& refersTo);
    Interface::Application* Application() const { return application_; }
    Workbook* Parent() const { return parent_; }

protected:
    friend class Workbook;
    std::vector<boost::shared_ptr<Name>> items_;

private:
    Interface::Application* application_;
    Workbook* parent_;
};

class Name {
public:
    // A worksheet's own name (`sheet`) is listed led by the sheet's current name.
    Name(Interface::Application* application, Names* parent, std::string const& name, int index,
         Kernel::Worksheet const* sheet = nullptr);
    Name(Name const&) = delete;
    Name& operator=(Name const&) = delete;
    virtual ~Name();

    std::string name() const;
    int Index() const { return index_; }
    Interface::Range Range() const;
    Interface::Application* Application() const { return application_; }
    Names* Parent() const;
    // Ends when its workbook is closed.
    LivenessToken Token() const { return liveness_.Token(); }

protected:
    friend class Workbook;
    void Detach();

private:
    void Check() const;
    // What the kernel's name stands for now (a name may come to stand for its cells once
    // their worksheet comes); null when it is gone.
    Expression::expression* Target() const;
    // Target, a formula name's (then `formula` is set) by what it computes: a reference, or
    // a value.
    Expression::expression const* Resolved(bool& formula) const;
    // The cells of a reference, under its worksheet's current name; none for a reference
    // into deleted cells or a deleted worksheet, or what is no reference.
    std::optional<Interface::Range> RangeOf(Expression::expression const& e) const;
    Interface::Application* application_;
    Names* parent_;
    std::string name_;
    int index_;
    Kernel::Worksheet const* sheet_; // whose own name it is (null: the workbook's)
    Liveness liveness_;
};

} // namespace Orvex::Spreadsheet::Interface
