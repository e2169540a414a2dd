// The automation server as a script drives it, from any bytes. Each line is one call,
// "<object> <kind> <member> <argument>...", on the objects handed out so far (0 is the
// application): kind g (get), p (put), c (call), m (get or call), r (put by reference) or
// flags as a number; the member a name, names joined by ':' (the rest name the first
// arguments), or '#' and a DISPID; arguments by their first letter:
//   i h l u c <integer>   VT_I4, VT_I2, VT_I8, VT_UI4, VT_CY
//   r f d <number>        VT_R8, VT_R4, VT_DATE (inf and nan too)
//   s<text>               VT_BSTR ('~' is a blank, '/' becomes '_', a NUL byte stays; SaveAs
//                         and Open take it as a file of the work folder)
//   b0 b1 e n m x<scode>  VT_BOOL, Empty, Null, missing, VT_ERROR
//   o<object> z           an object handed out before, a null object
//   A<n> a<rows>,<cols>   an array of numbers, one row or rows by columns; after the sides
//                         the lower bounds, any 32-bit numbers (",<low>" for A, ",<row
//                         low>,<column low>" for a), else 0 for columns and 1 for rows
//   t<vartype>            a variant of that type, zeroed
//   &<argument>           the argument by reference
// Objects handed out join the list (enumerators give their items); ranges of more than
// 4,096 cells do not, so a call costs what a script's call on a sheet would. The
// application is made once; each input ends by closing every workbook and removing the
// files it saved.
#include <orvex/com/interfaces.hpp>
#include <orvex/com/object.hpp>
#include <orvex/com/registry.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace Orvex::Spreadsheet::COM;

namespace {

constexpr std::size_t most_calls = 64, most_objects = 64, most_arguments = 16;
constexpr long long most_cells = 4096, most_array_side = 64;

Ptr<IDispatch> application;
std::filesystem::path work; // saved files go here, and go again after each input
DIR* folder = nullptr;      // the work folder, read again after each input
std::filesystem::path root; // the run's temporary folder, removed when the run ends

void RemoveRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

[[noreturn]] void Fail(char const* what) {
    std::fprintf(stderr, "fuzz_automation: %s\n", what);
    std::abort();
}

std::vector<std::string_view> Split(std::string_view text, char mark) {
    std::vector<std::string_view> parts;
    parts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), mark)) + 1);
    for (;;) {
        std::size_t const at = text.find(mark);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

long long Integer(std::string_view text) {
    std::string const s(text);
    errno = 0;
    return std::strtoll(s.c_str(), nullptr, 10);
}

double Real(std::string_view text) {
    return std::strtod(std::string(text).c_str(), nullptr);
}

DISPID Id(IDispatch* object, char const* name) {
    std::u16string const wide = WidenText(name);
    OLECHAR const* names[] = {wide.c_str()};
    DISPID id = DISPID_UNKNOWN;
    return SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) ? id : DISPID_UNKNOWN;
}

// The value of a property without arguments; false when it has none.
bool Number(IDispatch* object, char const* name, double& out) {
    DISPID const id = Id(object, name);
    if (id == DISPID_UNKNOWN) return false;
    DISPPARAMS none;
    VARIANT result, number;
    VariantInit(&result);
    VariantInit(&number);
    EXCEPINFO exception;
    HRESULT hr =
        object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &exception, nullptr);
    if (hr == DISP_E_EXCEPTION) {
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
    if (SUCCEEDED(hr)) hr = VariantChangeType(&number, &result, 0, VT_R8);
    VariantClear(&result);
    if (FAILED(hr)) return false;
    out = number.dblVal;
    return true;
}

// Whether an object handed out may join the list: a range only when it is small.
bool Small(IDispatch* object) {
    double width = 0, height = 0;
    if (!Number(object, "Width", width) || !Number(object, "Height", height)) return true;
    return width * height <= most_cells;
}

class Script {
public:
    Script() { objects_.push_back(application); }

    void Run(std::string_view text) {
        std::size_t calls = 0;
        for (std::string_view const line : Split(text, '\n')) {
            if (++calls > most_calls) break;
            Call(Split(line, ' '));
        }
    }

private:
    void Take(IDispatch* object) {
        if (object && objects_.size() < most_objects && Small(object))
            objects_.emplace_back(object);
    }

    void Take(VARIANT const& v) {
        if (v.vt == VT_DISPATCH) Take(v.pdispVal);
        if (v.vt != VT_UNKNOWN || !v.punkVal) return;
        Ptr<IEnumVARIANT> items;
        if (FAILED(v.punkVal->QueryInterface(IID_IEnumVARIANT, items.out_void()))) return;
        for (int i = 0; i < 8; ++i) {
            VARIANT item;
            VariantInit(&item);
            std::uint32_t fetched = 0;
            HRESULT const hr = items->Next(1, &item, &fetched);
            if (fetched == 1) Take(item);
            VariantClear(&item);
            if (hr != S_OK) break;
        }
    }

    // The argument of a token; by-reference ones point into `referred`.
    VARIANT Argument(std::string_view t, std::vector<VARIANT>& referred) {
        VARIANT v;
        VariantInit(&v);
        if (t.empty()) return v;
        char const kind = t.front();
        std::string_view const rest = t.substr(1);
        switch (kind) {
        case 'i':
            v.vt = VT_I4;
            v.lVal = static_cast<std::int32_t>(static_cast<std::uint32_t>(Integer(rest)));
            break;
        case 'h':
            v.vt = VT_I2;
            v.iVal = static_cast<std::int16_t>(static_cast<std::uint16_t>(Integer(rest)));
            break;
        case 'l':
            v.vt = VT_I8;
            v.llVal = Integer(rest);
            break;
        case 'u':
            v.vt = VT_UI4;
            v.ulVal = static_cast<std::uint32_t>(Integer(rest));
            break;
        case 'c':
            v.vt = VT_CY;
            v.cyVal.int64 = Integer(rest);
            break;
        case 'r':
            v.vt = VT_R8;
            v.dblVal = Real(rest);
            break;
        case 'f':
            v.vt = VT_R4;
            v.fltVal = static_cast<float>(Real(rest));
            break;
        case 'd':
            v.vt = VT_DATE;
            v.date = Real(rest);
            break;
        case 's': {
            std::string text(rest);
            for (char& ch : text)
                if (ch == '~')
                    ch = ' ';
                else if (ch == '/' || ch == '\\')
                    ch = '_';
            v = MakeVariant(paths_ ? (work / text).string() : text);
            break;
        }
        case 'b':
            v = MakeVariant(rest == "1");
            break;
        case 'n':
            v.vt = VT_NULL;
            break;
        case 'm':
            v = MakeMissing();
            break;
        case 'x':
            v.vt = VT_ERROR;
            v.scode = static_cast<SCODE>(Integer(rest));
            break;
        case 'o': {
            long long const k = Integer(rest);
            if (k >= 0 && static_cast<std::size_t>(k) < objects_.size())
                v = MakeVariant(objects_[static_cast<std::size_t>(k)].get());
            break;
        }
        case 'z':
            v.vt = VT_DISPATCH;
            v.pdispVal = nullptr;
            break;
        case 'A':
        case 'a': {
            std::vector<std::string_view> const sides = Split(rest, ',');
            bool const one = kind == 'A';
            // The fields after the sides: the lower bounds.
            auto field = [&](std::size_t i, long long otherwise) {
                return i < sides.size() ? Integer(sides[i]) : otherwise;
            };
            long long rows = one ? 0 : field(0, 0), columns = field(one ? 0 : 1, 0);
            rows = std::min(std::max(rows, 0LL), most_array_side);
            columns = std::min(std::max(columns, 0LL), most_array_side);
            auto low = [](long long bound) {
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(bound));
            };
            SAFEARRAYBOUND const bounds[2] = {
                {static_cast<std::uint32_t>(rows), one ? 1 : low(field(2, 1))},
                {static_cast<std::uint32_t>(columns), low(field(one ? 1 : 3, 0))}};
            SAFEARRAY* const array =
                SafeArrayCreate(VT_VARIANT, one ? 1 : 2, one ? bounds + 1 : bounds);
            if (!array) break;
            // An element whose index would pass 2^31 - 1 stays empty.
            for (long long r = 0; r < std::max(rows, 1LL); ++r)
                for (long long c = 0; c < columns; ++c) {
                    long long const row = bounds[0].lLbound + r, column = bounds[1].lLbound + c;
                    if (row > INT32_MAX || column > INT32_MAX) continue;
                    VARIANT element = MakeVariant(static_cast<double>(r * columns + c));
                    std::int32_t const index[2] = {static_cast<std::int32_t>(row),
                                                   static_cast<std::int32_t>(column)};
                    SafeArrayPutElement(array, one ? index + 1 : index, &element);
                }
            v.vt = VT_ARRAY | VT_VARIANT;
            v.parray = array;
            break;
        }
        case 't':
            v = MakeVariantOfType(static_cast<VARTYPE>(Integer(rest)));
            break;
        case '&': {
            if (!rest.empty() && rest.front() == '&') break; // one level of reference
            referred.push_back(Argument(rest, referred));
            v.vt = VT_BYREF | VT_VARIANT;
            v.pvarVal = &referred.back();
            break;
        }
        default:
            break;
        }
        return v;
    }

    void Call(std::vector<std::string_view> const& tokens) {
        if (tokens.size() < 3 || objects_.empty()) return;
        IDispatch* const object =
            objects_[static_cast<std::size_t>(Integer(tokens[0])) % objects_.size()].get();
        std::uint16_t flags = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
        switch (tokens[1].empty() ? '\0' : tokens[1].front()) {
        case 'g':
            flags = DISPATCH_PROPERTYGET;
            break;
        case 'p':
            flags = DISPATCH_PROPERTYPUT;
            break;
        case 'r':
            flags = DISPATCH_PROPERTYPUTREF;
            break;
        case 'c':
            flags = DISPATCH_METHOD;
            break;
        case 'm':
            break;
        default:
            flags = static_cast<std::uint16_t>(Integer(tokens[1]));
        }
        // The member and the names of its first arguments.
        std::vector<DISPID> ids;
        if (!tokens[2].empty() && tokens[2].front() == '#') {
            ids.push_back(static_cast<DISPID>(Integer(tokens[2].substr(1))));
        } else {
            std::vector<std::u16string> names;
            for (std::string_view const n : Split(tokens[2], ':'))
                names.push_back(WidenText(std::string(n)));
            std::vector<OLECHAR const*> pointers;
            for (auto const& n : names)
                pointers.push_back(n.c_str());
            ids.assign(names.size(), DISPID_UNKNOWN);
            if (FAILED(object->GetIDsOfNames(IID_NULL, pointers.data(),
                                             static_cast<std::uint32_t>(pointers.size()), 0,
                                             ids.data())))
                return;
        }
        // Files are opened and saved in the work folder only.
        paths_ = ids[0] == Id(object, "SaveAs") || ids[0] == Id(object, "Open");
        // Room for every argument first: by-reference ones point into it.
        std::vector<VARIANT> referred;
        referred.reserve(most_arguments);
        std::vector<VARIANT> arguments;
        for (std::size_t i = 3; i < tokens.size() && arguments.size() < most_arguments; ++i)
            arguments.push_back(Argument(tokens[i], referred));
        // Automation passes the arguments last first; named ones come first.
        std::vector<DISPID> named(ids.begin() + 1, ids.end());
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
            named.insert(named.begin(), DISPID_PROPERTYPUT);
        named.resize(std::min(named.size(), arguments.size()));
        std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
        DISPPARAMS params;
        params.rgvarg = reversed.empty() ? nullptr : reversed.data();
        params.cArgs = static_cast<std::uint32_t>(reversed.size());
        params.rgdispidNamedArgs = named.empty() ? nullptr : named.data();
        params.cNamedArgs = static_cast<std::uint32_t>(named.size());
        // Any other argument of a file call (a number reads as a file name) could name a
        // file outside the work folder: such a call is not made.
        bool const confined =
            !paths_ || std::all_of(arguments.begin(), arguments.end(), [](VARIANT const& a) {
                return a.vt == VT_BSTR || a.vt == VT_EMPTY || a.vt == VT_ERROR;
            });
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception;
        std::uint32_t argument = 0;
        HRESULT const hr = confined ? object->Invoke(ids[0], IID_NULL, 0, flags, &params, &result,
                                                     &exception, &argument)
                                    : E_INVALIDARG;
        if (hr == DISP_E_EXCEPTION) {
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrHelpFile);
        }
        if (SUCCEEDED(hr)) Take(result);
        VariantClear(&result);
        for (VARIANT& a : arguments)
            VariantClear(&a);
        for (VARIANT& r : referred)
            VariantClear(&r);
    }

    std::vector<Ptr<IDispatch>> objects_;
    bool paths_ = false; // texts name files
};

// The workbooks all closed, the files all gone: the next input meets the application as new.
void Reset() {
    DISPID const workbooks = Id(application.get(), "Workbooks");
    DISPPARAMS none;
    VARIANT books;
    VariantInit(&books);
    if (FAILED(application->Invoke(workbooks, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &books,
                                   nullptr, nullptr)) ||
        books.vt != VT_DISPATCH)
        Fail("the application hands out no workbooks");
    VARIANT nothing;
    VariantInit(&nothing);
    if (FAILED(books.pdispVal->Invoke(Id(books.pdispVal, "Close"), IID_NULL, 0, DISPATCH_METHOD,
                                      &none, &nothing, nullptr, nullptr)))
        Fail("closing the workbooks failed");
    VariantClear(&books);
    // One stream over the folder, read from its start each time: opening the folder
    // anew would cost a buffer each time.
    std::vector<std::string> names;
    ::rewinddir(folder);
    while (dirent const* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    std::error_code ignored;
    for (std::string const& name : names)
        std::filesystem::remove_all(work / name, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A save makes its file durable, which on a disk waits for it: the work folder is in
    // memory where the system has a folder there.
    std::error_code none;
    std::string pattern = std::filesystem::is_directory("/dev/shm", none) ? "/dev/shm" : "/tmp";
    pattern += "/orvex-fuzz-automation-XXXXXX";
    if (!::mkdtemp(pattern.data())) Fail("no temporary folder");
    root = pattern;
    std::atexit(RemoveRoot);
    work = root / "files";
    std::filesystem::create_directories(work);
    folder = ::opendir(work.c_str());
    if (!folder) Fail("the work folder cannot be read");
    std::filesystem::create_directories(root / "registry");
    Registry::SetLocation((root / "registry" / "registry").string());
    void* const module = ::dlopen(ORVEX_COM_SERVER_MODULE, RTLD_NOW | RTLD_LOCAL);
    auto const registration =
        module ? reinterpret_cast<HRESULT (*)()>(::dlsym(module, "DllRegisterServer")) : nullptr;
    if (!registration || FAILED(registration())) Fail("the server module does not register");
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(WidenText("OrvexSpreadSheet.Application").c_str(), &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, IID_IDispatch, application.out_void())))
        Fail("the application cannot be created");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    {
        Script script;
        script.Run(std::string_view(reinterpret_cast<char const*>(data), size));
    }
    Reset();
    return 0;
}
