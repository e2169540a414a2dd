// The object model a host program works with: an application, its workbooks,
// their worksheets, ranges and defined names.
#pragma once

#include <orvex/kernel/workbook.hpp>

#include <boost/shared_ptr.hpp>

#include <string>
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
    Application(Application const&) = delete;
    Application& operator=(Application const&) = delete;
    virtual ~Application();

    Interface::Workbooks* Workbooks() { return workbooks_.get(); }

    // Keeps a worksheet or name object whose workbook or sheet is gone, so that
    // a host's pointer to it fails cleanly instead of touching freed memory.
    void Retire(boost::shared_ptr<void> object) { retired_.push_back(std::move(object)); }

private:
    std::vector<boost::shared_ptr<void>> retired_;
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

    void SaveAs(std::string const& path);
    void Close();
    std::string Name() const { return name_; }
    std::string FullName() const { return full_name_; }
    int Index() const;
    Interface::Worksheets* Worksheets() { return worksheets_.get(); }
    Interface::Sheets* Sheets() { return sheets_.get(); }
    Interface::Names* Names() { return names_.get(); }
    Interface::Application* Application() const { return application_; }
    Workbooks* Parent() const { return parent_; }
    // "Sheet2!$B$3:D5", "'My Sheet'!A1".
    Interface::Range Range(std::string const& address);

    Kernel::Workbook& GetKernel() { return kernel_; }

protected:
    friend class Workbooks;
    friend class Interface::Worksheets;
    friend class Interface::Sheets;
    friend class Interface::Worksheet;
    Workbook(Interface::Application* application, Workbooks* parent, std::string const& path,
             bool load_formulas);
    Workbook(Interface::Application* application, Workbooks* parent, std::string const& name);

    void AppendWorksheet(std::string const& name, Kernel::Worksheet* sheet);
    void AddNewWorksheet(unsigned position);
    std::string GetFreeSheetname() const;
    void AppendName(std::string const& name, Expression::expression* e);
    void DeleteSheet(std::string const& name);
    void RenameSheet(std::string const& old_name, std::string const& new_name);

private:
    void SetName(std::string const& name) { name_ = name; }

    Interface::Application* application_;
    Workbooks* parent_;
    Kernel::Workbook kernel_;
    std::string name_;
    std::string full_name_;
    std::unique_ptr<Interface::Worksheets> worksheets_;
    std::unique_ptr<Interface::Sheets> sheets_;
    std::unique_ptr<Interface::Names> names_;
};

// The worksheets of a workbook, twice: Worksheets and Sheets share the objects.
class Worksheets {
public:
    Worksheets(Interface::Application* application, Workbook* parent);
    Worksheets(Worksheets const&) = delete;
    Worksheets& operator=(Worksheets const&) = delete;
    virtual ~Worksheets();

    int Count() const { return static_cast<int>(items_.size()); }
    Worksheet* Item(std::string const& name);
    Worksheet* Item(int index);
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

protected:
    friend class Workbook;
    void SetKernelWorksheetName(std::string const& name);
    void Detach();

private:
    Interface::Application* application_;
    Worksheets* parent_;
    Kernel::Worksheet* sheet_;
};

// A rectangle of cells of one worksheet; owns nothing.
class Range {
public:
    enum InsertShiftDirection { ShiftToRight = -4161, ShiftDown = -4121 };
    enum DeleteShiftDirection { ShiftToLeft = -4159, ShiftUp = -4162 };

    Range() = default;
    Range(Interface::Application* application, Interface::Worksheet* worksheet);
    Range(Interface::Application* application, Interface::Worksheet* worksheet, int column,
          int row);
    Range(Interface::Application* application, Interface::Worksheet* worksheet, int column,
          int row, int width, int height);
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
    void Value(Expression::auto_range const& values) const;
    void Insert(InsertShiftDirection direction) const;
    void Delete(DeleteShiftDirection direction) const;

private:
    Kernel::Worksheet& Sheet() const;
    void CheckGrid() const;

    Interface::Application* application_ = nullptr;
    Interface::Worksheet* worksheet_ = nullptr;
    int column_ = 0, row_ = 0, width_ = 0, height_ = 0;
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
    Name(Interface::Application* application, Names* parent, std::string const& name,
         Expression::expression* e, int index);
    Name(Name const&) = delete;
    Name& operator=(Name const&) = delete;
    virtual ~Name();

    std::string name() const { return name_; }
    int Index() const { return index_; }
    Interface::Range Range() const;
    Interface::Application* Application() const { return application_; }
    Names* Parent() const;

protected:
    friend class Workbook;
    void Detach();

private:
    void Check() const;
    Interface::Application* application_;
    Names* parent_;
    std::string name_;
    Expression::expression* expression_;
    int index_;
};

} // namespace Orvex::Spreadsheet::Interface
